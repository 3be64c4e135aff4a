/* The floor of a library's check: what any tool must do to prove that the
   files of a list still hold their bytes.  Each file is opened, its cached
   pages dropped (posix_fadvise DONTNEED), read once to its end in 1 MiB
   reads and summed with XXH3-128, one after the other; the sums are printed
   as `xxhsum -H2` prints them.

       verify_floor LIB LIST      LIST: one path below LIB a line
*/
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

enum { CHUNK = 1 << 20 };

static void fail(const char *what, const char *name) {
    fprintf(stderr, "verify_floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: verify_floor LIB LIST\n");
        return 2;
    }
    int lib = open(argv[1], O_RDONLY | O_DIRECTORY);
    FILE *list = fopen(argv[2], "r");
    if (lib < 0 || !list) fail("cannot open", lib < 0 ? argv[1] : argv[2]);
    char *buf = malloc(CHUNK);
    XXH3_state_t *state = XXH3_createState();
    char path[4096];
    while (fgets(path, sizeof path, list)) {
        path[strcspn(path, "\n")] = '\0';
        int fd = openat(lib, path, O_RDONLY);
        if (fd < 0) fail("cannot open", path);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        XXH3_128bits_reset(state);
        ssize_t n;
        while ((n = read(fd, buf, CHUNK)) > 0) XXH3_128bits_update(state, buf, (size_t)n);
        if (n < 0) fail("cannot read", path);
        close(fd);
        XXH128_hash_t h = XXH3_128bits_digest(state);
        printf("%016llx%016llx  %s\n", (unsigned long long)h.high64, (unsigned long long)h.low64, path);
    }
    XXH3_freeState(state);
    free(buf);
    fclose(list);
    return 0;
}
