#include "run/options.h"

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

constexpr const char* kDebugSwitches[] = {nullptr, "-dbg1", "-dbg2", "-dbg3", "-dbg4",
                                          "-dbg5", "-dbg6", nullptr, "-dbg8"};

// Walks the arguments; options that take values pull them from here.
struct ArgumentReader {
    const std::vector<std::string>& args;
    size_t next = 1;

    bool more() const { return next < args.size(); }
    const std::string& take() { return args[next++]; }
};

class CommandLine {
public:
    CommandLine(const std::vector<std::string>& args, RunState& run) : in_{args}, run_(run) {}

    std::optional<Ending> read() {
        while (in_.more()) {
            int position = static_cast<int>(in_.next);
            const std::string& arg = in_.take();
            if (arg.size() > kMaxArgument) {
                say(run_.platform, Stream::Err, "Argument %d is too long.\n", position);
                return usageExit(run_);
            }
            std::optional<Ending> end = arg.empty() || arg[0] != '-' ? directory(arg) : option(arg);
            if (end) return end;
        }
        return std::nullopt;
    }

private:
    std::optional<Ending> directory(const std::string& arg) {
        std::string& dir = run_.options.DIRPATH;
        if (!dir.empty()) {
            say(run_.platform, Stream::Err, "Invalid option:  %s\n", arg.c_str());
            return usageExit(run_);
        }
        dir = arg;
        return std::nullopt;
    }

    void append(NameComponent c) {
        ComponentList& list = run_.components;
        if (!list.given) list.entries.clear();
        list.given = true;
        list.entries.push_back(std::move(c));
    }

    // Takes the value of option "-x"; nullopt with the run's ending set when none is left.
    std::optional<std::string> value(char letter, const char* fmt, std::optional<Ending>& end) {
        if (in_.more()) return in_.take();
        say(run_.platform, Stream::Err, fmt, letter);
        end = usageExit(run_);
        return std::nullopt;
    }

    std::optional<Ending> option(const std::string& arg) {
        RunOptions& opt = run_.options;
        std::optional<Ending> end;
        if (arg == "-help") {
            printHelp(run_.platform);
            return Ending{0, 0};
        }
        if (arg == "--help") {
            printOptionList(run_.platform, run_.programName);
            return Ending{0, 0};
        }
        if (arg == "--version") {
            printVersion(run_.platform);
            return Ending{0, 0};
        }
        if (arg == "-s" || arg == "-u") {
            std::optional<std::string> v = value(arg[1], "No # specified after -%c option.\n", end);
            if (!v) return end;
            if (arg == "-s")
                opt.prefix = *v;
            else
                append({kText, *v, 0, 0});
            return std::nullopt;
        }
        if (arg == "-c") return characters();
        if (arg == "-d" || arg == "-f") return datePart(arg[1]);
        if (arg == "-r1") return opt.r1 = true, std::nullopt;
        if (arg == "-noq") return opt.noq = true, std::nullopt;
        if (arg == "-q") return opt.showlist = false, std::nullopt;
        for (int n = 1; n <= 8; ++n)
            if (kDebugSwitches[n] && arg == kDebugSwitches[n]) return opt.dbg[n] = true, std::nullopt;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return counter(c);
        say(run_.platform, Stream::Err, "Invalid Option:  %s\n", arg.c_str());
        return usageExit(run_);
    }

    std::optional<Ending> characters() {
        std::optional<Ending> end;
        std::optional<std::string> a = value('c', "No # specified after -%c option.\n", end);
        if (!a) return end;
        std::int64_t first, last;
        if (!readUnsigned(*a, first)) {
            say(run_.platform, Stream::Err, "Invalid # after -c option.\n");
            return usageExit(run_);
        }
        std::optional<std::string> b = value('c', "Second # not specified after -%c option.\n", end);
        if (!b) return end;
        if (!readUnsigned(*b, last)) {
            say(run_.platform, Stream::Err, "Invalid second # after -%c option.\n", 'c');
            return usageExit(run_);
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
                append({letter == 'd' ? kCurrentDate : kFileDate, "", d.part, d.digits});
                return std::nullopt;
            }
        }
        say(run_.platform, Stream::Err, "Invalid -%c date component:  %s\n", letter, word->c_str());
        return Ending{1, kUnattendedPause};
    }

    std::optional<Ending> counter(const CounterOption& c) {
        CounterState& counter = run_.counter;
        counter.nnstart = c.kind == kLetters ? 0 : 1;
        if (counter.given) {
            say(run_.platform, Stream::Err, "Invalid %s, -n option already specified.\n", c.word);
            return usageExit(run_);
        }
        switch (loadCounter(run_, c.kind == kLetters)) {
            case CounterFile::Read: break;
            case CounterFile::Unopened:
                run_.platform.sleepSeconds(kCounterOpenPause);
                return usageExit(run_);
            case CounterFile::Empty:
            case CounterFile::Invalid: return Ending{1, kUnattendedPause};
        }
        append({c.kind, "", 0, c.width});
        counter.given = true;
        counter.letters = c.kind == kLetters;
        return std::nullopt;
    }

    ArgumentReader in_;
    RunState& run_;
};

}  // namespace

std::string programNameOf(const std::string& argument0) {
    size_t cut = argument0.find_last_of("/\\");
    return lowered(cut == std::string::npos ? argument0 : argument0.substr(cut + 1));
}

Ending usageExit(RunState& run) {
    printUsage(run.platform, run.programName);
    return Ending{1, kNormalPause};
}

ComponentList defaultComponents() {
    ComponentList list;
    list.entries = {{kText, "w0", 0, 0}, {kChars, "", 4, 4}, {kText, ".jpg", 0, 0}};
    return list;
}

std::optional<Ending> readCommandLine(const std::vector<std::string>& args, RunState& run) {
    return CommandLine(args, run).read();
}

}  // namespace tolvane
