/* The floor: what any tool must do to rename DSC000123.JPG to w000123.jpg
   for every file of a directory.  It lists the directory, sorts the names,
   and renames each name that begins with "dsc" in any case once, never
   replacing; nothing else.  With -r, each rename done is then written as a
   line of DIR/record by a write of its own, as a record that a killed run
   must leave whole needs: the floor of a tool that keeps one. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static int byName(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

int main(int argc, char **argv) {
    int record = argc == 3 && strcmp(argv[1], "-r") == 0;
    if (argc != 2 + record) {
        fprintf(stderr, "usage: floor [-r] DIR\n");
        return 2;
    }
    DIR *d = opendir(argv[1 + record]);
    if (!d) return 1;
    size_t count = 0, room = 1024;
    char **names = malloc(room * sizeof *names);
    for (struct dirent *e; (e = readdir(d));) {
        if (e->d_name[0] == '.') continue;
        if (count == room) names = realloc(names, (room *= 2) * sizeof *names);
        names[count++] = strdup(e->d_name);
    }
    qsort(names, count, sizeof *names, byName);
    int fd = dirfd(d);
    int lines = record ? openat(fd, "record", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    if (record && lines < 0) return 1;
    for (size_t i = 0; i < count; ++i) {
        const char *old = names[i];
        size_t len = strlen(old);
        if (len < 3 || strncasecmp(old, "dsc", 3) != 0) continue;
        char to[32] = "w";
        size_t n = len > 3 ? len - 3 : 0;
        if (n > 6) n = 6;
        for (size_t k = 0; k < n; ++k) {
            char c = old[3 + k];
            to[1 + k] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
        }
        memcpy(to + 1 + n, ".jpg", 5);
        if (renameat2(fd, old, fd, to, RENAME_NOREPLACE) != 0) {
            perror(old);
            return 1;
        }
        if (record) {
            char line[64];
            int n = snprintf(line, sizeof line, "rename %s %s\r\n", old, to);
            if (write(lines, line, (size_t)n) != n) return 1;
        }
    }
    closedir(d);
    return 0;
}
