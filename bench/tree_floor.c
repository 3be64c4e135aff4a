/* The floor of a card into day folders on the same file system: what any
   tool must do to move every picture of CARD into DEST/yyyy/yyyymmdd under
   its dated name (card_walk.h).  It walks and sorts the folders, queries
   each picture's status for its date, makes each day folder once, and
   moves each picture with one no-replace rename; nothing else. */
#include "card_walk.h"

static void move_picture(int dirfd, const char *folder, const char *name, const struct stat *st, void *ctx) {
    (void)folder;
    char to[64];
    int day = dated_name(ctx, name, st->st_mtime, to, sizeof to);
    if (renameat2(dirfd, name, day, to, RENAME_NOREPLACE) != 0) fail("cannot move", name);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tree_floor CARD DEST\n");
        return 2;
    }
    int card = open(argv[1], O_RDONLY | O_DIRECTORY);
    struct dated s = {.dest = open(argv[2], O_RDONLY | O_DIRECTORY)};
    if (card < 0 || s.dest < 0) fail("cannot open", card < 0 ? argv[1] : argv[2]);
    char path[PATH_ROOM];
    snprintf(path, sizeof path, "%s", argv[1]);
    walk_card(card, path, strlen(path), move_picture, &s);
    return 0;
}
