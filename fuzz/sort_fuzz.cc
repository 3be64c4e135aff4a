// compareNames and sortNames over any set of names (separated by NUL bytes,
// which no name holds): the comparison is antisymmetric, its sign says which
// name weighs more at the first difference and its magnitude where that
// difference is, and the sorted order is a permutation in that order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "directory/listing.h"
#include "check.h"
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
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            names.emplace_back();
        else
            names.back() += static_cast<char>(data[i]);
    }
    std::size_t pairs = std::min<std::size_t>(names.size(), 64);  // all pairs of the first few
    for (std::size_t i = 0; i < pairs; ++i)
        for (std::size_t j = 0; j < pairs; ++j) {
            const char* a = names[i].c_str();
            const char* b = names[j].c_str();
            int order = compareNames(table, a, b);
            check(order == -compareNames(table, b, a));
            check(order == expectedOrder(names[i], names[j]));
        }

    NameBlock block;
    for (const std::string& n : names) block.width = std::max(block.width, n.size() + 1);
    block.capacity = names.size();
    block.storage.reset(new char[block.capacity * block.width]());  // zeroed, as the listing makes it
    for (const std::string& n : names) std::memcpy(block.storage.get() + block.count++ * block.width, n.c_str(), n.size() + 1);
    sortNames(block, table, Trace(p, {}));

    check(block.sorted.size() == names.size());
    std::vector<std::string> got(block.sorted.begin(), block.sorted.end());
    for (std::size_t i = 1; i < got.size(); ++i) {
        int order = compareNames(table, got[i - 1].c_str(), got[i].c_str());
        check(order < 0 || (order == 0 && got[i - 1] <= got[i]));
    }
    std::sort(got.begin(), got.end());
    std::sort(names.begin(), names.end());
    check(got == names);
    return 0;
}
