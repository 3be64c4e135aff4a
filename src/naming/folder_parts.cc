/*
 * Finds parts of a folder path that are bound to be empty or dots, and words the complaint about
 * them. The check walks the components once, gathering fixed text until a separator closes a part,
 * and its result carries the component index from which the message quotes the text. One predicate
 * decides what a separator is throughout.
 */
#include "naming/folder_parts.h"

namespace tolvane {

bool partsFolders(char c) {
#if defined(_WIN32)
    if (c == '\\') return true;
#endif
    return c == '/';
}

namespace {

// A part of texts alone that is no name.
FolderPartFault faultOf(const std::string& text) {
    if (text.empty()) return FolderPartFault::Empty;
    if (text == ".") return FolderPartFault::Dot;
    return text == ".." ? FolderPartFault::DotDot : FolderPartFault::None;
}

}  // namespace

FolderPartProblem checkFolderParts(const ComponentList& components) {
    std::string text;          // the part so far, its texts only
    bool built = false;        // ... and it holds another component
    bool parted = false;       // a separator came
    std::size_t lastText = 0;  // the last text that is not empty
    const std::vector<NameComponent>& list = components.entries;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].kind != kText) {
            built = true;
            continue;
        }
        if (!list[i].text.empty()) lastText = i;
        for (char c : list[i].text) {
            if (!partsFolders(c)) {
                text += c;
                continue;
            }
            // A part holding another component passes, since its text is not known yet: texts "a/"
            // and "/b" fail at the second slash, but not with a counter between them.
            FolderPartFault fault = built ? FolderPartFault::None : faultOf(text);
            if (fault != FolderPartFault::None) return {fault, i};
            parted = true;
            text.clear();
            built = false;
        }
    }
    // No separator closes the last part, so it is judged here: "a/" ends in an empty part, while a
    // lone "." without a separator passes.
    FolderPartFault last = parted && !built ? faultOf(text) : FolderPartFault::None;
    return {last, last == FolderPartFault::None ? 0 : lastText};
}

std::string folderPartMessage(const ComponentList& components, const FolderPartProblem& problem) {
    const char* what = problem.fault == FolderPartFault::Empty ? "empty"
                       : problem.fault == FolderPartFault::Dot ? "\".\""
                                                               : "\"..\"";
    return "Cannot build folders from -u \"" + components.entries[problem.component].text +
           "\": a part of the path would be " + what + "\n";
}

std::string withForwardSlashes(std::string name) {
    for (char& c : name)
        if (partsFolders(c)) c = '/';
    return name;
}

}  // namespace tolvane
