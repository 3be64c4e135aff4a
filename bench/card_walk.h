/* What the card floors share: the walk over a card and the dated names.

   The walk lists each folder once, sorts its names, and takes them in that
   order: a picture (a regular file whose name begins with "dsc" in any
   case) is handed to the visitor with its status, a folder is entered
   (never through a link, never a dot folder) where it sorts, so the
   pictures come in the order of their paths.

   The names are those of `-f yyyy -u / -f yyyy -f mm -f dd -u / -f yyyy
   -f mm -f dd -u _ -n5 -x`: DEST/2025/20250614/20250614_00001.jpg, the
   number starting at 1 and again at 1 whenever the day differs from the
   previous picture's. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* The visitor of a picture: its folder (open, and by its path from the
   card's), its name and its status. */
typedef void visit_fn(int dirfd, const char *folder, const char *name, const struct stat *st, void *ctx);

static void fail(const char *what, const char *name) {
    fprintf(stderr, "%s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

static int by_name(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

/* walk_card: visits the pictures under the folder `fd` (which it closes),
   whose path is the first `len` bytes of `path` (room for PATH_ROOM). */
enum { PATH_ROOM = 4096 };
static void walk_card(int fd, char *path, size_t len, visit_fn *visit, void *ctx) {
    DIR *d = fdopendir(fd);
    if (!d) fail("cannot list", "folder");
    size_t count = 0, room = 256;
    char **names = malloc(room * sizeof *names);
    for (struct dirent *e; (e = readdir(d));) {
        if (e->d_name[0] == '.') continue;
        if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    qsort(names, count, sizeof *names, by_name);
    for (size_t i = 0; i < count; ++i) {
        struct stat st;
        if (fstatat(fd, names[i], &st, AT_SYMLINK_NOFOLLOW) != 0) fail("cannot query", names[i]);
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(fd, names[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (sub < 0) fail("cannot open", names[i]);
            int sublen = snprintf(path + len, PATH_ROOM - len, "/%s", names[i]);
            walk_card(sub, path, len + (size_t)sublen, visit, ctx);
            path[len] = '\0';
        } else if (S_ISREG(st.st_mode) && strncasecmp(names[i], "dsc", 3) == 0) {
            visit(fd, path, names[i], &st, ctx);
        }
        free(names[i]);
    }
    free(names);
    closedir(d);
}

/* The day folders and the running number of the dated names. */
struct dated {
    int dest;      /* DEST */
    int day_key;   /* yyyymmdd of the previous picture, 0 before the first */
    int day_fd;    /* DEST/yyyy/yyyymmdd of that day */
    int number;
};

static int open_folder(int parent, const char *name) {
    if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) fail("cannot make", name);
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) fail("cannot open", name);
    return fd;
}

/* dated_name: the new name of a picture into `to`; returns the folder of
   its day, made on the first picture of that day. */
static int dated_name(struct dated *s, const char *old, time_t mtime, char *to, size_t room) {
    struct tm tm;
    localtime_r(&mtime, &tm);
    int key = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    if (key != s->day_key) {
        char year[8], day[16];
        snprintf(year, sizeof year, "%04d", key / 10000);
        snprintf(day, sizeof day, "%08d", key);
        int year_fd = open_folder(s->dest, year);
        if (s->day_key != 0) close(s->day_fd);
        s->day_fd = open_folder(year_fd, day);
        close(year_fd);
        s->day_key = key;
        s->number = 1;
    } else {
        ++s->number;
    }
    const char *dot = strrchr(old, '.');
    int n = snprintf(to, room, "%08d_%05d", key, s->number);
    for (const char *c = dot; c && *c && (size_t)n + 1 < room; ++c)
        to[n++] = *c >= 'A' && *c <= 'Z' ? (char)(*c + 32) : *c;
    to[n] = '\0';
    return s->day_fd;
}
