/* The floor of an import with a backup: what any tool must do to copy every
   picture of CARD into LIB/yyyy/yyyymmdd and BAK/yyyy/yyyymmdd under its
   dated name (card_walk.h) and prove both copies.  Each picture is read once,
   in large reads, and each read is written into both new files, which are
   given its modification time; one syncfs of each drive puts them on disk;
   then each copy's cached pages are dropped and it is read back and compared
   with its source, one after another as bench/copy_floor.c does; with
   -overlap the pages of 256 MiB of copies are dropped and asked for again at
   once, so that the device's reads overlap (as tolvane's blocks do).

       backup_floor [-overlap] CARD LIB BAK
*/
#include "card_walk.h"

enum { CHUNK = 8 << 20 };

struct copy { char *src, *dst[2]; };
struct import {
    struct dated dated[2];
    const char *drive[2];
    struct copy *copies;
    size_t count, room;
    char *buf;
};

static void write_all(int out, const char *buf, ssize_t n, const char *name) {
    for (ssize_t done = 0; done < n;) {
        ssize_t k = write(out, buf + done, (size_t)(n - done));
        if (k <= 0) fail("cannot write", name);
        done += k;
    }
}

static void copy_picture(int dirfd, const char *folder, const char *name, const struct stat *st, void *ctx) {
    struct import *im = ctx;
    char to[2][64];
    int out[2];
    int in = openat(dirfd, name, O_RDONLY);
    if (in < 0) fail("cannot open", name);
    for (int d = 0; d < 2; ++d) {
        int day = dated_name(&im->dated[d], name, st->st_mtime, to[d], sizeof to[d]);
        out[d] = openat(day, to[d], O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (out[d] < 0) fail("cannot open", to[d]);
    }
    for (;;) {
        ssize_t n = read(in, im->buf, CHUNK);
        if (n < 0) fail("cannot read", name);
        if (n == 0) break;
        for (int d = 0; d < 2; ++d) write_all(out[d], im->buf, n, to[d]);
    }
    struct timespec times[2] = {st->st_atim, st->st_mtim};
    for (int d = 0; d < 2; ++d) {
        if (futimens(out[d], times) != 0) fail("cannot date", to[d]);
        close(out[d]);
    }
    close(in);
    if (im->count == im->room) im->copies = realloc(im->copies, (im->room = im->room * 2 + 256) * sizeof *im->copies);
    struct copy *c = &im->copies[im->count++];
    char path[PATH_ROOM + 64];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    c->src = strdup(path);
    for (int d = 0; d < 2; ++d) {
        snprintf(path, sizeof path, "%s/%.4s/%.8s/%s", im->drive[d], to[d], to[d], to[d]);
        c->dst[d] = strdup(path);
    }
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

/* prove: copies `first` to `end`, for drive `d`, whose pages have been dropped
   and asked for again, compared with their sources. */
static void prove(const struct import *im, size_t first, size_t end, int d, char *buf_b) {
    for (size_t i = first; i < end; ++i) {
        int dst = open(im->copies[i].dst[d], O_RDONLY);
        int src = open(im->copies[i].src, O_RDONLY);
        if (dst < 0 || src < 0) fail("cannot open", dst < 0 ? im->copies[i].dst[d] : im->copies[i].src);
        if (!same_bytes(src, dst, im->buf, buf_b)) {
            fprintf(stderr, "%s differs from %s\n", im->copies[i].dst[d], im->copies[i].src);
            exit(1);
        }
        close(dst);
        close(src);
    }
}

/* Each drive's copies in batches: of 256 MiB at most under -overlap, their
   pages dropped and asked for again at once, then each copy compared with
   its source; otherwise each copy's pages dropped just before it is read. */
static void verify(const struct import *im, int overlap) {
    char *buf_b = malloc(CHUNK);
    for (int d = 0; d < 2; ++d)
        for (size_t first = 0; first < im->count;) {
            size_t end = first;
            for (off_t bytes = 0; end < im->count && (end == first || (overlap && bytes < (256 << 20))); ++end) {
                int dst = open(im->copies[end].dst[d], O_RDONLY);
                struct stat st;
                if (dst < 0 || fstat(dst, &st) != 0) fail("cannot open", im->copies[end].dst[d]);
                posix_fadvise(dst, 0, 0, POSIX_FADV_DONTNEED);
                if (overlap) posix_fadvise(dst, 0, 0, POSIX_FADV_WILLNEED);
                close(dst);
                bytes += st.st_size;
            }
            prove(im, first, end, d, buf_b);
            first = end;
        }
    free(buf_b);
}

int main(int argc, char **argv) {
    int overlap = argc == 5 && strcmp(argv[1], "-overlap") == 0;
    if (argc != 4 + overlap) {
        fprintf(stderr, "usage: backup_floor [-overlap] CARD LIB BAK\n");
        return 2;
    }
    argv += overlap;
    int card = open(argv[1], O_RDONLY | O_DIRECTORY);
    struct import im = {.drive = {argv[2], argv[3]}, .buf = malloc(CHUNK)};
    for (int d = 0; d < 2; ++d) {
        im.dated[d].dest = open(argv[2 + d], O_RDONLY | O_DIRECTORY);
        if (im.dated[d].dest < 0) fail("cannot open", argv[2 + d]);
    }
    if (card < 0) fail("cannot open", argv[1]);
    char path[PATH_ROOM];
    snprintf(path, sizeof path, "%s", argv[1]);
    walk_card(card, path, strlen(path), copy_picture, &im);
    for (int d = 0; d < 2; ++d)
        if (syncfs(im.dated[d].dest) != 0) fail("cannot sync", argv[2 + d]);
    verify(&im, overlap);
    return 0;
}
