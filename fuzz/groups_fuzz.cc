// Groups over any list of names (separated by NUL bytes, which no name
// holds): every name is in exactly one group, each group's members share its
// stem up to a dot or their end, and a member's extension is the rest of its
// name, lowered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "check.h"
#include "names.h"
#include "naming/groups.h"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names = splitAtNul(data, size);
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<Group> groups = formGroups(views);

    std::vector<int> seen(names.size(), 0);
    std::size_t lastFirst = 0;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const Group& g = groups[k];
        check(!g.members.empty());
        check(k == 0 || g.members.front() > lastFirst);
        lastFirst = g.members.front();
        std::string stem = lowered(names[g.members.front()].substr(0, g.stem));
        std::vector<std::string_view> members;
        for (std::size_t i = 0; i < g.members.size(); ++i) {
            std::size_t m = g.members[i];
            check(m < names.size());
            check(i == 0 || m > g.members[i - 1]);
            ++seen[m];
            const std::string& name = names[m];
            check(name.size() >= g.stem && lowered(name.substr(0, g.stem)) == stem);
            check(name.size() == g.stem || name[g.stem] == '.');
            check(stem + memberExtension(name, g.stem) == lowered(name));
            members.push_back(name);
        }
        check(leadingMember(members) < members.size());
    }
    for (int n : seen) check(n == 1);
    for (const std::string& name : names) {
        std::string extension = extensionOf(name);
        check(extension.empty() || (extension[0] == '.' && extension.find('.', 1) == std::string::npos));
        check(lowered(name).ends_with(extension));
    }
    return 0;
}
