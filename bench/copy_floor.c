/* The floor of an import across file systems: what any tool must do to copy
   every picture of CARD into LIB/yyyy/yyyymmdd under its dated name
   (card_walk.h) and prove the copies.  Each picture is copied with
   copy_file_range (sendfile once the kernel refuses that across the two
   file systems) into a new file, given its modification time; one syncfs
   puts them all on disk; then each copy's cached pages are dropped and it is
   read back and compared with its source.

       copy_floor CARD LIB
       copy_floor -drop DIR     drops the cached pages of every file under DIR
*/
#include "card_walk.h"
#include <ftw.h>
#include <sys/sendfile.h>

enum { CHUNK = 1 << 20 };

struct copy { char *src, *dst; };
struct import {
    struct dated dated;
    const char *lib;
    struct copy *copies;
    size_t count, room;
    int sendfile_only;
};

/* copy_bytes: the whole of `in` (size bytes) into `out`. */
static void copy_bytes(struct import *im, int in, int out, off_t size, const char *name) {
    off_t done = 0;
    while (done < size) {
        ssize_t n = -1;
        if (!im->sendfile_only) {
            n = copy_file_range(in, NULL, out, NULL, (size_t)(size - done), 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
                im->sendfile_only = 1;
                continue;
            }
        } else {
            n = sendfile(out, in, NULL, (size_t)(size - done));
        }
        if (n <= 0) fail("cannot copy", name);
        done += n;
    }
}

static void copy_picture(int dirfd, const char *folder, const char *name, const struct stat *st, void *ctx) {
    struct import *im = ctx;
    char to[64];
    int day = dated_name(&im->dated, name, st->st_mtime, to, sizeof to);
    int in = openat(dirfd, name, O_RDONLY);
    int out = openat(day, to, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (in < 0 || out < 0) fail("cannot open", in < 0 ? name : to);
    copy_bytes(im, in, out, st->st_size, name);
    struct timespec times[2] = {st->st_atim, st->st_mtim};
    if (futimens(out, times) != 0) fail("cannot date", to);
    close(in);
    close(out);
    if (im->count == im->room) im->copies = realloc(im->copies, (im->room = im->room * 2 + 256) * sizeof *im->copies);
    struct copy *c = &im->copies[im->count++];
    char path[PATH_ROOM + 64];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    c->src = strdup(path);
    snprintf(path, sizeof path, "%s/%.4s/%.8s/%s", im->lib, to, to, to);
    c->dst = strdup(path);
}

/* same_bytes: reads both files to their ends and compares them. */
static int same_bytes(int a, int b, char *buf_a, char *buf_b) {
    for (;;) {
        ssize_t na = read(a, buf_a, CHUNK), nb = 0;
        while (nb < na) {
            ssize_t k = read(b, buf_b + nb, (size_t)(na - nb));
            if (k <= 0) return 0;
            nb += k;
        }
        if (na < 0) return 0;
        if (na == 0) return read(b, buf_b, 1) == 0;
        if (memcmp(buf_a, buf_b, (size_t)na) != 0) return 0;
    }
}

static void verify(const struct import *im) {
    char *buf_a = malloc(CHUNK), *buf_b = malloc(CHUNK);
    for (size_t i = 0; i < im->count; ++i) {
        int dst = open(im->copies[i].dst, O_RDONLY);
        int src = open(im->copies[i].src, O_RDONLY);
        if (dst < 0 || src < 0) fail("cannot open", dst < 0 ? im->copies[i].dst : im->copies[i].src);
        posix_fadvise(dst, 0, 0, POSIX_FADV_DONTNEED);
        if (!same_bytes(src, dst, buf_a, buf_b)) {
            fprintf(stderr, "%s differs from %s\n", im->copies[i].dst, im->copies[i].src);
            exit(1);
        }
        close(dst);
        close(src);
    }
    free(buf_a);
    free(buf_b);
}

static int drop_file(const char *path, const struct stat *st, int type, struct FTW *ftw) {
    (void)st;
    (void)ftw;
    if (type != FTW_F) return 0;
    int fd = open(path, O_RDONLY);
    if (fd < 0) fail("cannot open", path);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    return 0;
}

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "-drop") == 0) return nftw(argv[2], drop_file, 64, FTW_PHYS) == 0 ? 0 : 1;
    if (argc != 3) {
        fprintf(stderr, "usage: copy_floor CARD LIB | copy_floor -drop DIR\n");
        return 2;
    }
    int card = open(argv[1], O_RDONLY | O_DIRECTORY);
    struct import im = {.dated = {.dest = open(argv[2], O_RDONLY | O_DIRECTORY)}, .lib = argv[2]};
    if (card < 0 || im.dated.dest < 0) fail("cannot open", card < 0 ? argv[1] : argv[2]);
    char path[PATH_ROOM];
    snprintf(path, sizeof path, "%s", argv[1]);
    walk_card(card, path, strlen(path), copy_picture, &im);
    if (syncfs(im.dated.dest) != 0) fail("cannot sync", argv[2]);
    verify(&im);
    return 0;
}
