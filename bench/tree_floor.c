/* The floor of a card into day folders: what any tool must do to move every
   picture of CARD/DCIM/NNN into LIB/YYYY/YYYYMMDD/NAME by its file date.
   It lists each folder of the card, sorts its names, asks each file's time,
   makes each day folder once, and renames each file there once, never
   replacing, its name lowered; nothing else. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static int byName(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

static char **listSorted(const char *path, size_t *count) {
    DIR *d = opendir(path);
    if (!d) return NULL;
    size_t room = 1024;
    char **names = malloc(room * sizeof *names);
    *count = 0;
    for (struct dirent *e; (e = readdir(d));) {
        if (e->d_name[0] == '.') continue;
        if (*count == room) names = realloc(names, (room *= 2) * sizeof *names);
        names[(*count)++] = strdup(e->d_name);
    }
    closedir(d);
    qsort(names, *count, sizeof *names, byName);
    return names;
}

static char lastDay[64];

static int moveFile(const char *from, const char *name, const char *lib) {
    struct stat st;
    if (lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    struct tm t;
    localtime_r(&st.st_mtime, &t);
    char year[64], day[64], to[4096];
    snprintf(year, sizeof year, "%s/%04d", lib, t.tm_year + 1900);
    snprintf(day, sizeof day, "%s/%04d%02d%02d", year, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    if (strcmp(day, lastDay) != 0) {
        mkdir(year, 0777);
        mkdir(day, 0777);
        strcpy(lastDay, day);
    }
    int n = snprintf(to, sizeof to, "%s/", day);
    for (const char *c = name; *c && n < (int)sizeof to - 1; ++c) to[n++] = *c >= 'A' && *c <= 'Z' ? *c + 32 : *c;
    to[n] = 0;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) != 0) {
        perror(to);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tree_floor CARD LIB\n");
        return 2;
    }
    char dcim[4096];
    snprintf(dcim, sizeof dcim, "%s/DCIM", argv[1]);
    size_t folders;
    char **folder = listSorted(dcim, &folders);
    if (!folder) return 1;
    for (size_t f = 0; f < folders; ++f) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", dcim, folder[f]);
        size_t count;
        char **names = listSorted(path, &count);
        if (!names) return 1;
        for (size_t i = 0; i < count; ++i) {
            char from[4096];
            snprintf(from, sizeof from, "%s/%s", path, names[i]);
            if (moveFile(from, names[i], argv[2]) != 0) return 1;
            free(names[i]);
        }
        free(names);
    }
    return 0;
}
