#!/bin/sh
# The folders of src/ are layers.  Lists every include from one folder to
# another as "FROM -> TO (how many)" and fails when one points up or names a
# folder missing from the order below, lowest first: a folder includes only
# itself and the folders before it, so no two folders ever include each other.
# Files at the top of src/ (main.cc) stand above every folder.
set -eu
cd "$(dirname "$0")/../src"
layers="platform base capture trace naming directory plan execute run"

grep -rHo '^#include "[^"]*"' --include='*.h' --include='*.cc' . |
    sed 's|^\./||; s|:#include "| |; s|"$||' |
    awk -v layers="$layers" '
        BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; i++) rank[order[i]] = i }
        {
            from = $1 ~ /\// ? substr($1, 1, index($1, "/") - 1) : "(top)"
            to = substr($2, 1, index($2, "/") - 1)
            if (to == "" || to == from) next
            edges[from " -> " to]++
            r = from == "(top)" ? n + 1 : rank[from]
            if (!(to in rank) || (from != "(top)" && !(from in rank)) || rank[to] > r) bad[from " -> " to] = $1
        }
        END {
            for (e in edges) printf "%s (%d)\n", e, edges[e] | "sort"
            close("sort")
            status = 0
            for (e in bad) { printf "points up or out of the order: %s, in %s\n", e, bad[e]; status = 1 }
            exit status
        }'
