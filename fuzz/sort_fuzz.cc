// compareNames and sortNames over any set of names (separated by NUL bytes,
// which no name holds): the comparison is antisymmetric, its sign says which
// name weighs more at the first difference and its magnitude where that
// difference is, the sorted order is a permutation in that order, and the
// sorted block holds exactly the names kept in it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory/listing.h"
#include "check.h"
#include "names.h"
#include "test_platform.h"

using namespace tolvane;

namespace {

int weight(char c) { return c >= 'A' && c <= 'Z' ? c + 32 : static_cast<unsigned char>(c); }

// The model: first position, counting from 1, at which the weights differ.
int expectedOrder(const std::string& a, const std::string& b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int wa = i < a.size() ? weight(a[i]) : 0, wb = i < b.size() ? weight(b[i]) : 0;
        if (wa != wb) return wa > wb ? static_cast<int>(i + 1) : -static_cast<int>(i + 1);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tolvane::testing::TestPlatform p;
    static const CollationTable table = buildCollationTable();
    std::vector<std::string> names = splitAtNul(data, size);
    std::size_t pairs = std::min<std::size_t>(names.size(), 64);  // all pairs of the first few
    for (std::size_t i = 0; i < pairs; ++i)
        for (std::size_t j = 0; j < pairs; ++j) {
            const char* a = names[i].c_str();
            const char* b = names[j].c_str();
            int order = compareNames(table, a, b);
            check(order == -compareNames(table, b, a));
            check(order == expectedOrder(names[i], names[j]));
        }

    // The last name stays out of the block, to be looked for there.
    std::string absent = names.back();
    names.pop_back();
    NameBlock block;
    for (const std::string& n : names) check(block.keep(n.c_str(), n.size(), EntryType::File));
    sortNames(block, table, Trace(p, {}));

    check(block.sorted.size() + block.dotNames.size() == names.size());
    std::vector<std::string> got;
    for (const std::vector<const char*>* group : {&block.sorted, &block.dotNames}) {
        for (std::size_t i = 1; i < group->size(); ++i) {
            const char* a = (*group)[i - 1];
            const char* b = (*group)[i];
            int order = compareNames(table, a, b);
            check(order < 0 || (order == 0 && std::strcmp(a, b) < 0) || std::strcmp(a, b) == 0);
        }
        got.insert(got.end(), group->begin(), group->end());
    }
    for (const std::string& n : names) check(holdsName(block, table, n));
    check(holdsName(block, table, absent) == (std::find(names.begin(), names.end(), absent) != names.end()));
    std::sort(got.begin(), got.end());
    std::sort(names.begin(), names.end());
    check(got == names);
    return 0;
}
