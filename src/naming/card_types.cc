#include "naming/card_types.h"

#include <string>
#include <unordered_set>

#include "base/bytes.h"

namespace tolvane {

namespace {

enum class CardType { Media, Sidecar, Partnered, Other };

struct TypeOf {
    const char* extension;
    CardType type;
};

constexpr TypeOf kTypes[] = {
    // Pictures.
    {".jpg", CardType::Media}, {".jpeg", CardType::Media}, {".heic", CardType::Media}, {".heif", CardType::Media},
    {".avif", CardType::Media}, {".png", CardType::Media}, {".tif", CardType::Media}, {".tiff", CardType::Media},
    {".dng", CardType::Media},
    // Raw files.
    {".cr2", CardType::Media}, {".cr3", CardType::Media}, {".crw", CardType::Media}, {".nef", CardType::Media},
    {".nrw", CardType::Media}, {".arw", CardType::Media}, {".srf", CardType::Media}, {".sr2", CardType::Media},
    {".raf", CardType::Media}, {".orf", CardType::Media}, {".rw2", CardType::Media}, {".pef", CardType::Media},
    {".srw", CardType::Media}, {".x3f", CardType::Media}, {".3fr", CardType::Media}, {".iiq", CardType::Media},
    {".erf", CardType::Media}, {".mrw", CardType::Media}, {".rwl", CardType::Media}, {".gpr", CardType::Media},
    // Movies.
    {".mp4", CardType::Media}, {".mov", CardType::Media}, {".mts", CardType::Media}, {".m2ts", CardType::Media},
    {".avi", CardType::Media}, {".mxf", CardType::Media}, {".3gp", CardType::Media},
    // Sidecars: an XMP file always, sound and thumbnails beside their picture or movie only.
    {".xmp", CardType::Sidecar}, {".wav", CardType::Partnered}, {".thm", CardType::Partnered},
};

// The lowered name cut at its last dot, and its extension from that dot.
struct Split {
    std::string stem, extension;
};

Split split(std::string_view name) {
    std::string lower = lowered(name);
    std::size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return {lower, {}};
    return {lower.substr(0, dot), lower.substr(dot)};
}

CardType typeOf(const std::string& extension) {
    for (const TypeOf& t : kTypes)
        if (extension == t.extension) return t.type;
    return CardType::Other;
}

}  // namespace

std::vector<bool> takenByType(const std::vector<std::string_view>& names) {
    std::vector<Split> parts;
    std::unordered_set<std::string> mediaNames;  // lowered, whole and cut at the last dot
    for (std::string_view name : names) {
        parts.push_back(split(name));
        if (typeOf(parts.back().extension) != CardType::Media) continue;
        mediaNames.insert(parts.back().stem);
        mediaNames.insert(lowered(name));
    }
    std::vector<bool> taken(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        CardType type = typeOf(parts[i].extension);
        taken[i] = type == CardType::Media || type == CardType::Sidecar ||
                   (type == CardType::Partnered && mediaNames.count(parts[i].stem) > 0);
    }
    return taken;
}

bool isCameraSystemFolder(std::string_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (lowered(path.substr(start, end - start)) == "misc") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace tolvane
