#include "run/options.h"

#include <charconv>

#include "base/bytes.h"
#include "base/console.h"
#include "naming/counter.h"
#include "run/texts.h"

namespace tolvane {

namespace {

constexpr size_t kMaxArgument = 79;

struct DateWord {
    const char* word;
    DatePart part;
    int digits;
};

constexpr DateWord kDateWords[] = {
    {"yyyy", kYyyy, 4}, {"yy", kYy, 2}, {"mm", kMm, 2}, {"dd", kDd, 2}, {"jjj", kJjj, 3},
    {"hh", kHh, 2},     {"mi", kMi, 2}, {"ss", kSs, 2},
};

struct CounterOption {
    const char* word;
    ComponentKind kind;
    int width;
};

constexpr CounterOption kCounterOptions[] = {
    {"-a1", kLetters, 1}, {"-a2", kLetters, 2}, {"-a3", kLetters, 3}, {"-n2", kNumber, 2},
    {"-n3", kNumber, 3},  {"-n4", kNumber, 4},  {"-n5", kNumber, 5},
};

struct DebugSwitch {
    const char* word;
    bool TraceSwitches::*on;
};

constexpr DebugSwitch kDebugSwitches[] = {
    {"-dbg1", &TraceSwitches::listing},     {"-dbg2", &TraceSwitches::names},     {"-dbg3", &TraceSwitches::passes},
    {"-dbg4", &TraceSwitches::sorted},      {"-dbg5", &TraceSwitches::collation}, {"-dbg6", &TraceSwitches::restarts},
    {"-dbg8", &TraceSwitches::comparisons},
};

// Walks the arguments; options that take values pull them from here.
struct ArgumentReader {
    const std::vector<std::string>& args;
    size_t next = 1;

    bool more() const { return next < args.size(); }
    const std::string& take() { return args[next++]; }
};

class Reader {
public:
    Reader(const std::vector<std::string>& args, Platform& platform, const std::string& programName)
        : in_{args}, platform_(platform), programName_(programName) {
        line_.components = defaultComponents();
    }

    CommandLine read() && {
        line_.end = readAll();
        return std::move(line_);
    }

private:
    std::optional<Ending> readAll() {
        while (in_.more()) {
            int position = static_cast<int>(in_.next);
            const std::string& arg = in_.take();
            if (arg.size() > kMaxArgument) {
                say(platform_, Stream::Err, "Argument %d is too long.\n", position);
                return usage();
            }
            std::optional<Ending> end = arg.empty() || arg[0] != '-' ? directory(arg) : option(arg);
            if (end) return end;
        }
        return groupsNeedExtension();
    }

    Ending usage() { return usageExit(platform_, programName_); }

    // Under -g every member of a group gets the group's name; only its own
    // extension keeps the members apart.
    std::optional<Ending> groupsNeedExtension() {
        if (!line_.options.groups || line_.components.has(kExtension)) return std::nullopt;
        say(platform_, Stream::Err, "-g needs -x in the name, or the files of a group would all get the same name.\n");
        return usage();
    }

    std::optional<Ending> directory(const std::string& arg) {
        std::string& dir = line_.options.dirpath;
        if (!dir.empty()) {
            say(platform_, Stream::Err, "Invalid option:  %s\n", arg.c_str());
            return usage();
        }
        dir = arg;
        return std::nullopt;
    }

    void append(NameComponent c) {
        ComponentList& list = line_.components;
        if (!list.given) list.entries.clear();
        list.given = true;
        list.entries.push_back(std::move(c));
    }

    // Takes the value of option "-x"; nullopt with the run's ending set when none is left.
    std::optional<std::string> value(char letter, const char* fmt, std::optional<Ending>& end) {
        if (in_.more()) return in_.take();
        say(platform_, Stream::Err, fmt, letter);
        end = usage();
        return std::nullopt;
    }

    // The options that build or choose the new names: an undo takes its
    // names from the history, so none of them may stand beside "-undo".
    static bool buildsNames(const std::string& arg) {
        for (const char* word : {"-s", "-u", "-c", "-d", "-f", "-e", "-x", "-r1", "-g"})
            if (arg == word) return true;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return true;
        return false;
    }

    Ending refuseWithUndo(const std::string& word) {
        say(platform_, Stream::Err, "Option %s cannot be used with -undo\n", word.c_str());
        return Ending{1, kNormalPause};
    }

    static bool allDigits(const std::string& arg) {
        return !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    }

    // "-undo [N]": N is the next argument when it is all digits, so a
    // target directory named only by digits is written with a path (./2).
    std::optional<Ending> undo() {
        if (!firstNamer_.empty()) return refuseWithUndo(firstNamer_);
        std::int64_t runs = 1;
        if (in_.more() && allDigits(in_.args[in_.next])) {
            const std::string& n = in_.take();
            auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), runs);
            if (error != std::errc{} || runs == 0) {
                say(platform_, Stream::Err, "Invalid # after -undo option.\n");
                return usage();
            }
        }
        line_.options.undo = runs;
        return std::nullopt;
    }

    std::optional<Ending> option(const std::string& arg) {
        Options& opt = line_.options;
        std::optional<Ending> end;
        if (buildsNames(arg)) {
            if (opt.undo > 0) return refuseWithUndo(arg);
            if (firstNamer_.empty()) firstNamer_ = arg;
        }
        if (arg == "-undo") return undo();
        if (arg == "-help") {
            printHelp(platform_);
            return Ending{0, 0};
        }
        if (arg == "--help") {
            printOptionList(platform_, programName_);
            return Ending{0, 0};
        }
        if (arg == "--version") {
            printVersion(platform_);
            return Ending{0, 0};
        }
        if (arg == "-s" || arg == "-u") {
            std::optional<std::string> v = value(arg[1], "No # specified after -%c option.\n", end);
            if (!v) return end;
            if (arg == "-s")
                opt.prefix = *v;
            else
                append({kText, *v});
            return std::nullopt;
        }
        if (arg == "-c") return characters();
        if (arg == "-d" || arg == "-f" || arg == "-e") return datePart(arg[1]);
        if (arg == "-r1") return opt.r1 = true, std::nullopt;
        if (arg == "-g") return opt.groups = true, std::nullopt;
        if (arg == "-x") return append({kExtension, ""}), std::nullopt;
        if (arg == "-noq") return opt.noq = true, std::nullopt;
        if (arg == "-q") return opt.showlist = false, std::nullopt;
        for (const DebugSwitch& d : kDebugSwitches)
            if (arg == d.word) return opt.trace.*d.on = true, std::nullopt;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return counter(c);
        say(platform_, Stream::Err, "Invalid Option:  %s\n", arg.c_str());
        return usage();
    }

    std::optional<Ending> characters() {
        std::optional<Ending> end;
        std::optional<std::string> a = value('c', "No # specified after -%c option.\n", end);
        if (!a) return end;
        std::int64_t first, last;
        if (!readUnsigned(*a, first)) {
            say(platform_, Stream::Err, "Invalid # after -c option.\n");
            return usage();
        }
        std::optional<std::string> b = value('c', "Second # not specified after -%c option.\n", end);
        if (!b) return end;
        if (!readUnsigned(*b, last)) {
            say(platform_, Stream::Err, "Invalid second # after -%c option.\n", 'c');
            return usage();
        }
        append({kChars, "", first - 1, last - first + 1});
        return std::nullopt;
    }

    std::optional<Ending> datePart(char letter) {
        std::optional<Ending> end;
        std::optional<std::string> word = value(letter, "No # specified after -%c option.\n", end);
        if (!word) return end;
        for (const DateWord& d : kDateWords) {
            if (*word == d.word) {
                append({letter == 'd' ? kCurrentDate : letter == 'f' ? kFileDate : kCaptureDate, "", 0, d.digits, d.part});
                return std::nullopt;
            }
        }
        say(platform_, Stream::Err, "Invalid -%c date component:  %s\n", letter, word->c_str());
        return Ending{1, kUnattendedPause};
    }

    std::optional<Ending> counter(const CounterOption& c) {
        if (line_.counter != CounterKind::None) {
            say(platform_, Stream::Err, "Invalid %s, -n option already specified.\n", c.word);
            return usage();
        }
        CounterKind kind = c.kind == kLetters ? CounterKind::Letters : CounterKind::Number;
        std::int64_t value = 0;
        switch (readCounterFile(platform_, value, line_.counterFile)) {
            case CounterFile::Read: break;
            case CounterFile::Unopened: platform_.sleepSeconds(kCounterOpenPause); return usage();
            case CounterFile::Busy:
            case CounterFile::Empty:
            case CounterFile::Invalid: return Ending{1, kUnattendedPause};
        }
        append({c.kind, "", 0, c.width});
        line_.counter = kind;
        line_.counterValue = countedFrom(value, kind);
        return std::nullopt;
    }

    ArgumentReader in_;
    Platform& platform_;
    const std::string& programName_;
    CommandLine line_;
    std::string firstNamer_;  // the first option that builds names, for "-undo" to refuse
};

}  // namespace

std::string programNameOf(const std::string& argument0) {
    size_t cut = argument0.find_last_of("/\\");
    return lowered(cut == std::string::npos ? argument0 : argument0.substr(cut + 1));
}

Ending usageExit(Platform& platform, const std::string& programName) {
    printUsage(platform, programName);
    return Ending{1, kNormalPause};
}

ComponentList defaultComponents() {
    ComponentList list;
    list.entries = {{kText, "w0"}, {kChars, "", 4, 4}, {kText, ".jpg"}};
    return list;
}

CommandLine readCommandLine(const std::vector<std::string>& args, Platform& platform, const std::string& programName) {
    return Reader(args, platform, programName).read();
}

}  // namespace tolvane
