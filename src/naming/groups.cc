#include "naming/groups.h"

#include <unordered_map>

#include "base/bytes.h"

namespace tolvane {

namespace {

struct KindOf {
    const char* extension;
    MemberKind kind;
};

// Every extension that is not here is MemberKind::Other.
constexpr KindOf kKinds[] = {
    // Pictures, as cameras and telephones write them beside a raw file.
    {".jpg", MemberKind::Picture}, {".jpeg", MemberKind::Picture}, {".jpe", MemberKind::Picture},
    {".heic", MemberKind::Picture}, {".heif", MemberKind::Picture}, {".hif", MemberKind::Picture},
    {".avif", MemberKind::Picture}, {".png", MemberKind::Picture}, {".tif", MemberKind::Picture},
    {".tiff", MemberKind::Picture}, {".webp", MemberKind::Picture}, {".jxl", MemberKind::Picture},
    // Raw files.
    {".arw", MemberKind::Raw}, {".srf", MemberKind::Raw}, {".sr2", MemberKind::Raw}, {".cr2", MemberKind::Raw},
    {".cr3", MemberKind::Raw}, {".crw", MemberKind::Raw}, {".nef", MemberKind::Raw}, {".nrw", MemberKind::Raw},
    {".orf", MemberKind::Raw}, {".raf", MemberKind::Raw}, {".rw2", MemberKind::Raw}, {".rwl", MemberKind::Raw},
    {".pef", MemberKind::Raw}, {".dng", MemberKind::Raw}, {".srw", MemberKind::Raw}, {".x3f", MemberKind::Raw},
    {".3fr", MemberKind::Raw}, {".fff", MemberKind::Raw}, {".iiq", MemberKind::Raw}, {".mef", MemberKind::Raw},
    {".mos", MemberKind::Raw}, {".mrw", MemberKind::Raw}, {".erf", MemberKind::Raw}, {".kdc", MemberKind::Raw},
    {".dcr", MemberKind::Raw}, {".raw", MemberKind::Raw}, {".gpr", MemberKind::Raw},
};

// Where the stem of `name` ends: at its last dot, or its end without one.
std::size_t stemLength(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name.size() : dot;
}

}  // namespace

std::string extensionOf(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : lowered(name.substr(dot));
}

std::string memberExtension(std::string_view name, std::size_t stem) {
    return stem < name.size() ? lowered(name.substr(stem)) : std::string();
}

MemberKind memberKind(std::string_view name) {
    std::string extension = extensionOf(name);
    for (const KindOf& k : kKinds)
        if (extension == k.extension) return k.kind;
    return MemberKind::Other;
}

std::vector<Group> formGroups(const std::vector<std::string_view>& sorted) {
    std::vector<std::string> names;
    names.reserve(sorted.size());
    std::unordered_map<std::string_view, std::size_t> position;  // folded name to its first position
    for (std::string_view name : sorted) names.push_back(lowered(name));
    for (std::size_t i = 0; i < names.size(); ++i) position.emplace(names[i], i);

    std::vector<Group> groups;
    std::unordered_map<std::string_view, std::size_t> groupOfStem;  // folded stem to its group
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name that is another name with one more extension belongs where
        // that name belongs; the other name is shorter, so this ends.
        std::size_t root = i;
        for (;;) {
            auto parent = position.find(std::string_view(names[root]).substr(0, stemLength(names[root])));
            if (parent == position.end() || parent->second == root) break;
            root = parent->second;
        }
        std::size_t stem = stemLength(names[root]);
        auto [at, added] = groupOfStem.emplace(std::string_view(names[root]).substr(0, stem), groups.size());
        if (added) groups.push_back(Group{{}, stem});
        groups[at->second].members.push_back(i);
    }
    return groups;
}

std::size_t leadingMember(const std::vector<std::string_view>& names) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (memberKind(names[i]) < memberKind(names[best])) best = i;
    return best;
}

}  // namespace tolvane
