#include "directory/copy_lines.h"

#include <limits>

#include "base/names.h"
#include "directory/move_lines.h"

namespace tolvane {

namespace {

constexpr std::string_view kCopyWord = "copy ", kUncopyWord = "uncopy ", kBackupWord = "backup ";

// The next field after one blank.
bool takeField(std::string_view& rest, std::string_view& field) {
    // The blank that ends a field stays in `rest` for the next call, so two blanks in a row give
    // an empty field and false.
    if (!rest.starts_with(' ')) return false;
    rest.remove_prefix(1);
    std::size_t end = rest.find(' ');
    field = rest.substr(0, end);
    rest.remove_prefix(field.size());
    return !field.empty();
}

bool readUnsigned(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    value = 0;
    // The largest 64-bit value has 20 digits. Leading zeros are refused, as std::to_string writes
    // none.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so `value` cannot wrap. With a limit of 255 and 25 read so
        // far, a 5 passes (250 / 10 = 25) and a 6 fails (249 / 10 = 24).
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

bool readTime(std::string_view text, std::int64_t& value) {
    bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    std::uint64_t magnitude = 0;
    // The limit keeps the negation below from overflowing; "-0" is refused.
    if (!readUnsigned(text, std::numeric_limits<std::int64_t>::max(), magnitude) || (negative && magnitude == 0))
        return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

std::string recordLine(std::string_view word, const CopyRecord& record) {
    std::string line(word);
    appendRecorded(line, record.from);
    line += ' ';
    appendRecorded(line, record.to);
    line += ' ' + std::to_string(record.size) + ' ' + std::to_string(record.mtime) + ' ';
    line += digestText(record.checksum);
    return line += '\n';
}

bool readRecord(std::string_view word, std::string_view line, CopyRecord& out) {
    if (!line.starts_with(word)) return false;
    line.remove_prefix(word.size());
    if (!takeRecorded(line, out.from) || !line.starts_with(' ')) return false;
    line.remove_prefix(1);
    std::string_view size, mtime, checksum;
    if (!takeRecorded(line, out.to) || !takeField(line, size) || !takeField(line, mtime) ||
        !takeField(line, checksum) || !line.empty())
        return false;
    return !out.from.empty() && out.from.find('\0') == std::string::npos && isRelativePath(out.to) &&
           readUnsigned(size, std::numeric_limits<std::uint64_t>::max(), out.size) && readTime(mtime, out.mtime) &&
           readDigestText(checksum, out.checksum);
}

}  // namespace

std::string historyCopyLine(const CopyRecord& record) { return recordLine(kCopyWord, record); }
std::string historyUncopyLine(const CopyRecord& record) { return recordLine(kUncopyWord, record); }
bool readCopyRecord(std::string_view line, CopyRecord& out) { return readRecord(kCopyWord, line, out); }
bool readUncopyRecord(std::string_view line, CopyRecord& out) { return readRecord(kUncopyWord, line, out); }

std::string historyBackupLine(std::string_view backup) {
    std::string line(kBackupWord);
    appendRecorded(line, backup);
    return line += '\n';
}

bool readBackupLine(std::string_view line, std::string& backup) {
    if (!line.starts_with(kBackupWord)) return false;
    line.remove_prefix(kBackupWord.size());
    return takeRecorded(line, backup) && line.empty() && wholePath(backup);
}

}  // namespace tolvane
