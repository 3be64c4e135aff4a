/* The floor of a library's check: what any tool must do to prove that the
   files of a list still hold their bytes.  Each file is opened, its cached
   pages dropped (posix_fadvise DONTNEED), read once to its end in 1 MiB
   reads and summed with XXH3-128, one after the other; the sums are printed
   as `xxhsum -H2` prints them.  With -ahead the next files (at most 8, and
   64 MiB) are asked of the device (POSIX_FADV_WILLNEED after the drop)
   while one is read, as tolvane -verify does: the floor of that way.

       verify_floor [-ahead] LIB LIST      LIST: one path below LIB a line
*/
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

enum { CHUNK = 1 << 20, AHEAD = 8 };
#define AHEAD_BYTES (64LL << 20)

struct file { char *path; long long size; };

static void fail(const char *what, const char *name) {
    fprintf(stderr, "verify_floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

/* Drops the pages of `f` and asks the device for them again. */
static long long fetch(int lib, const struct file *f) {
    int fd = openat(lib, f->path, O_RDONLY);
    if (fd < 0) fail("cannot open", f->path);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
    close(fd);
    return f->size;
}

int main(int argc, char **argv) {
    int ahead = argc == 4 && strcmp(argv[1], "-ahead") == 0;
    if (argc != 3 + ahead) {
        fprintf(stderr, "usage: verify_floor [-ahead] LIB LIST\n");
        return 2;
    }
    argv += ahead;
    int lib = open(argv[1], O_RDONLY | O_DIRECTORY);
    FILE *list = fopen(argv[2], "r");
    if (lib < 0 || !list) fail("cannot open", lib < 0 ? argv[1] : argv[2]);
    struct file *files = NULL;
    size_t count = 0, room = 0;
    char path[4096];
    while (fgets(path, sizeof path, list)) {
        path[strcspn(path, "\n")] = '\0';
        struct stat st;
        if (ahead && fstatat(lib, path, &st, 0) != 0) fail("cannot stat", path);
        if (count == room) files = realloc(files, (room = room * 2 + 256) * sizeof *files);
        files[count++] = (struct file){strdup(path), ahead ? (long long)st.st_size : 0};
    }
    fclose(list);
    char *buf = malloc(CHUNK);
    XXH3_state_t *state = XXH3_createState();
    size_t next = 0;
    long long asked = 0;
    for (size_t i = 0; i < count; ++i) {
        while (ahead && next < count &&
               (next == i || (next <= i + AHEAD && asked + files[next].size <= AHEAD_BYTES)))
            asked += fetch(lib, &files[next++]);
        int fd = openat(lib, files[i].path, O_RDONLY);
        if (fd < 0) fail("cannot open", files[i].path);
        if (!ahead) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        XXH3_128bits_reset(state);
        ssize_t n;
        while ((n = read(fd, buf, CHUNK)) > 0) XXH3_128bits_update(state, buf, (size_t)n);
        if (n < 0) fail("cannot read", files[i].path);
        close(fd);
        asked -= files[i].size;
        XXH128_hash_t h = XXH3_128bits_digest(state);
        printf("%016llx%016llx  %s\n", (unsigned long long)h.high64, (unsigned long long)h.low64, files[i].path);
    }
    XXH3_freeState(state);
    free(buf);
    return 0;
}
