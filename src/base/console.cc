#include "base/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tolvane {

namespace {

std::string vformat(const char* fmt, va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// Formats made of text and "%s" alone, which every line of the passes is,
// without going through vsnprintf.  @returns the length, or -1 when `fmt`
// holds another conversion or the text does not fit in `size` bytes.
int formatPlain(char* out, int size, const char* fmt, va_list args) {
    std::size_t n = 0, room = static_cast<std::size_t>(size);
    for (const char* f = fmt; *f;) {
        const char* piece = f;
        std::size_t length;
        if (*f != '%') {
            // A run of plain text up to the next conversion.
            const char* next = std::strchr(f, '%');
            length = next ? static_cast<std::size_t>(next - f) : std::strlen(f);
            f += length;
        } else if (f[1] == 's') {
            piece = va_arg(args, const char*);
            if (!piece) return -1;
            length = std::strlen(piece);
            f += 2;
        } else if (f[1] == '%') {
            length = 1;
            f += 2;
        } else {
            return -1;
        }
        if (length >= room - n) return -1;
        std::memcpy(out + n, piece, length);
        n += length;
    }
    return static_cast<int>(n);
}

// `text` with each control byte as an escape, as `ls -b` shows it: \n, \r,
// \t and the like, any other as \ and three octal digits.
void appendEscaped(std::string& out, std::string_view text) {
    static const char kLetters[] = "abtnvfr";  // bytes 7 to 13
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7F) {
            out += ch;
        } else if (c >= 7 && c <= 13) {
            out += '\\';
            out += kLetters[c - 7];
        } else {
            out += '\\';
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
}

// A console line for a terminal: each text argument with its control bytes
// escaped, so that no name can move the cursor or set the terminal.
// @returns false for a conversion it does not know.
bool formatEscaped(std::string& out, const char* fmt, va_list args) {
    for (const char* f = fmt; *f; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        ++f;
        if (*f == '%') {
            out += '%';
        } else if (*f == 's') {
            const char* text = va_arg(args, const char*);
            if (!text) return false;
            appendEscaped(out, text);
        } else if (*f == 'd') {
            out += std::to_string(va_arg(args, int));
        } else if (*f == 'c') {
            appendEscaped(out, std::string(1, static_cast<char>(va_arg(args, int))));
        } else if (f[0] == 'l' && f[1] == 'l' && f[2] == 'd') {
            out += std::to_string(va_arg(args, long long));
            f += 2;
        } else if (f[0] == 'l' && f[1] == 'l' && f[2] == 'u') {
            out += std::to_string(va_arg(args, unsigned long long));
            f += 2;
        } else {
            return false;
        }
    }
    return true;
}

// The status line on the terminal now, if any: one for the process.
struct StatusLine {
    Platform* on = nullptr;
    std::size_t width = 0;
} status;

}  // namespace

void showStatus(Platform& platform, std::string_view text) {
    if (!platform.isTerminal(Stream::Err)) return;
    // A line that wraps cannot be written over: it is cut to fit the
    // narrowest usual terminal, at the start of a character.
    constexpr std::size_t kWidth = 79;
    if (text.size() > kWidth) {
        std::size_t cut = kWidth;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    std::string line = "\r";
    line += text;
    if (status.on == &platform && status.width > text.size()) line.append(status.width - text.size(), ' ');
    platform.writeConsole(Stream::Err, line);
    // It holds no line end, which is what hands a terminal's line over.
    platform.flushConsole();
    status = {&platform, text.size()};
}

void clearStatus(Platform& platform) {
    if (status.on != &platform) return;
    std::string blank = "\r";
    blank.append(status.width, ' ');
    platform.writeConsole(Stream::Err, blank + "\r");
    status = {};
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

void say(Platform& platform, Stream stream, const char* fmt, ...) {
    if (status.on) clearStatus(platform);
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    if (platform.isTerminal(stream)) {
        std::string line;
        bool known = formatEscaped(line, fmt, args);
        platform.writeConsole(stream, known ? line : vformat(fmt, again));
        va_end(again);
        va_end(args);
        return;
    }
    // Long enough for a line of two names, so that showing a rename done
    // needs no memory.
    char line[1024];
    int n = formatPlain(line, sizeof line, fmt, args);
    if (n >= 0)
        platform.writeConsole(stream, std::string_view(line, static_cast<std::size_t>(n)));
    else
        platform.writeConsole(stream, vformat(fmt, again));
    va_end(again);
    va_end(args);
}

}  // namespace tolvane

namespace tolvane {

void sayText(Platform& platform, Stream stream, const char* fmt, ...) {
    if (status.on) clearStatus(platform);
    va_list args;
    va_start(args, fmt);
    platform.writeConsole(stream, vformat(fmt, args));
    va_end(args);
}

std::string because(Platform& platform, Error error, bool reasons) {
    if (!reasons || !error) return {};
    return ": " + platform.errorText(error);
}

}  // namespace tolvane
