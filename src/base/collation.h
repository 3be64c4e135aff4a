// The weights names are sorted by: one per byte value, A to Z weighing as a
// to z and every other byte its own value.  A value, so that the listing
// sorts by it and the trace prints it without either knowing the other.
#pragma once

namespace tolvane {

struct CollationTable {
    int weight[256];
};

inline CollationTable buildCollationTable() {
    CollationTable table;
    for (int v = 0; v < 256; ++v) table.weight[v] = v;
    for (int v = 'A'; v <= 'Z'; ++v) table.weight[v] = v + 32;
    return table;
}

}  // namespace tolvane
