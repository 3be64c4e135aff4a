/* The syncs left out: preloaded (LD_PRELOAD) into a tolvane, so that
 * bench/sync.sh -s can measure one binary with its records synced and
 * without.  Every call answers success at once. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <unistd.h>

int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
int syncfs(int fd) { (void)fd; return 0; }
void sync(void) {}
int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags) {
    (void)fd; (void)offset; (void)count; (void)flags;
    return 0;
}
