#include "run/options.h"

#include <charconv>

#include "base/bytes.h"
#include "base/console.h"
#include "naming/counter.h"
#include "naming/folder_parts.h"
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

using Then = Refusal::Then;

// What ends the run, with the usage text after it.
Refusal usage(std::string text, std::string argument = {}) {
    return Refusal{std::move(text), std::move(argument), Then::Usage, Ending{1, kNormalPause}};
}

Refusal ending(Then then, Ending end, std::string text = {}, std::string argument = {}) {
    return Refusal{std::move(text), std::move(argument), then, end};
}

class Reader {
public:
    explicit Reader(const std::vector<std::string>& args) : in_{args} { line_.components = defaultComponents(); }

    CommandLine read() && {
        line_.refusal = readAll();
        // -nopause counts wherever it stands, also after what ended the run,
        // and an import never waits.
        while (in_.more()) {
            const std::string& arg = in_.take();
            if (arg == "-nopause" || arg == "-import") line_.options.nopause = true;
        }
        return std::move(line_);
    }

private:
    std::optional<Refusal> readAll() {
        while (in_.more()) {
            int position = static_cast<int>(in_.next);
            const std::string& arg = in_.take();
            if (arg.size() > kMaxArgument) return usage(format("Argument %d is too long.\n", position));
            std::optional<Refusal> end = arg.empty() || arg[0] != '-' ? directory(arg) : option(arg);
            if (end) return end;
        }
        if (std::optional<Refusal> end = verifyAlone()) return end;
        if (line_.options.import) importOptions();
        if (std::optional<Refusal> end = groupsNeedExtension()) return end;
        if (line_.options.copy && line_.options.destination.empty() && !line_.options.import)
            return ending(Then::End, Ending{1, kNormalPause}, "Option -copy needs -to DESTDIR\n");
        if (!line_.options.copy && !line_.options.backup.empty())
            return ending(Then::End, Ending{1, kNormalPause}, "Option -backup needs -copy\n");
        if (std::optional<Refusal> end = foldersOfNames()) return end;
        if (std::optional<Refusal> end = watchOfCards()) return end;
        return perDayCounter();
    }

    // -import: a whole card into the library, verified, in the order taken,
    // each day numbered on; what the command line gives stands.  The card's
    // types choose the files, narrowed by -s where it is given.  A name of
    // the command line keeps the members of a group apart by their extensions.
    void importOptions() {
        Options& opt = line_.options;
        opt.tree = opt.copy = opt.groups = opt.timeOrder = opt.r2 = true;
        if (!opt.prefixGiven) opt.prefix.clear();
        ComponentList& list = line_.components;
        if (!list.given) {
            list = importComponents();
            line_.counter = CounterKind::Number;
        } else if (!list.has(kExtension)) {
            list.entries.push_back({kExtension, ""});
        }
    }

    // With a destination a -u text may make folders; a folder part that no
    // file can fill ends the run before anything is listed.
    std::optional<Refusal> foldersOfNames() {
        if (line_.options.destination.empty() && !line_.options.import) return std::nullopt;
        FolderPartProblem problem = checkFolderParts(line_.components);
        if (problem.fault == FolderPartFault::None) return std::nullopt;
        return ending(Then::End, Ending{1, kNormalPause}, "%s", folderPartMessage(line_.components, problem));
    }

    // -verify checks a library and does nothing else: nothing may name,
    // undo or list beside it.
    std::optional<Refusal> verifyAlone() const {
        const Options& opt = line_.options;
        if (opt.verify.empty()) return std::nullopt;
        if (!firstNamer_.empty()) return refuse("Option %s cannot be used with -verify\n", firstNamer_);
        if (opt.undo > 0) return refuse("Option -undo cannot be used with -verify\n");
        if (opt.watch) return refuse("Option -watch cannot be used with -verify\n");
        if (!opt.dirpath.empty()) return refuse("Option -verify takes no other directory: %s\n", opt.dirpath);
        return std::nullopt;
    }

    // Under -g every member of a group gets the group's name; only its own
    // extension keeps the members apart.
    std::optional<Refusal> groupsNeedExtension() {
        if (!line_.options.groups || line_.components.has(kExtension)) return std::nullopt;
        return usage("-g needs -x in the name, or the files of a group would all get the same name.\n");
    }

    // -watch imports each card that comes, so it copies, and names no card.
    std::optional<Refusal> watchOfCards() const {
        const Options& opt = line_.options;
        if (!opt.watch) return std::nullopt;
        if (opt.undo > 0) return refuse("Option -watch cannot be used with -undo\n");
        if (!opt.import) return refuse("Option -watch needs -import\n");
        if (!opt.dirpath.empty()) return refuse("Option -watch takes no card: it imports each card mounted\n");
        return std::nullopt;
    }

    // -r2 numbers the pictures of each day: it needs a counter, and it
    // replaces the counter file's numbering that -r1 restarts.
    std::optional<Refusal> perDayCounter() const {
        if (!line_.options.r2) return std::nullopt;
        if (line_.counter == CounterKind::None)
            return refuse(line_.options.import ? "-import needs a counter in the name (-n2 to -n5 or -a1 to -a3)\n"
                                               : "-r2 needs a counter in the name (-n2 to -n5 or -a1 to -a3)\n");
        if (line_.options.r1)
            return refuse(line_.options.import ? "Option -r1 cannot be used with -import\n"
                                               : "Option -r1 cannot be used with -r2\n");
        return std::nullopt;
    }

    // A refusal of the extensions: the message alone, exit 1.
    static Refusal refuse(std::string text, std::string argument = {}) {
        return ending(Then::End, Ending{1, kNormalPause}, std::move(text), std::move(argument));
    }

    // "-shift VALUE" and "-tz VALUE": each value is read here, so that a bad
    // one ends the run before anything is listed.
    std::optional<Refusal> timeOption(const std::string& arg) {
        if (!in_.more()) return usage("No value specified after %s option.\n", arg);
        const std::string& text = in_.take();
        if (arg == "-shift") {
            std::string error = line_.shifts.add(text);
            return error.empty() ? std::nullopt : std::optional<Refusal>(refuse("%s\n", error));
        }
        if (line_.zone) return refuse("Invalid -tz value \"%s\": a zone is given already\n", text);
        Parsed<TimeZone> zone = parseTimeZone(text);
        if (!zone.ok()) return refuse("%s\n", zone.error);
        line_.zone = zone.value;
        return std::nullopt;
    }

    std::optional<Refusal> directory(const std::string& arg) {
        std::string& dir = line_.options.dirpath;
        if (!dir.empty()) return usage("Invalid option:  %s\n", arg);
        dir = arg;
        return std::nullopt;
    }

    void append(NameComponent c) {
        ComponentList& list = line_.components;
        if (!list.given) list.entries.clear();
        list.given = true;
        list.entries.push_back(std::move(c));
    }

    // Takes the value of option "-x"; nullopt with the run's ending set when
    // none is left.  `missing` names the option by "%c".
    std::optional<std::string> value(char letter, const char* missing, std::optional<Refusal>& end) {
        if (in_.more()) return in_.take();
        end = usage(withLetter(missing, letter));
        return std::nullopt;
    }

    static std::string withLetter(const char* text, char letter) {
        std::string out = text;
        out.replace(out.find("%c"), 2, 1, letter);
        return out;
    }

    // The options that build or choose the new names: an undo takes its
    // names from the history, so none of them may stand beside "-undo".
    static bool buildsNames(const std::string& arg) {
        for (const char* word :
             {"-s", "-u", "-c", "-d", "-f", "-e", "-x", "-r1", "-g", "-tree", "-to", "-copy", "-backup", "-t", "-r2", "-shift", "-tz",
              "-import"})
            if (arg == word) return true;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return true;
        return false;
    }

    static Refusal refuseWithUndo(const std::string& word) {
        return ending(Then::End, Ending{1, kNormalPause}, "Option %s cannot be used with -undo\n", word);
    }

    static bool allDigits(const std::string& arg) {
        return !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
    }

    // "-undo [N]": N is the next argument when it is all digits, so a
    // target directory named only by digits is written with a path (./2).
    std::optional<Refusal> undo() {
        if (!firstNamer_.empty()) return refuseWithUndo(firstNamer_);
        std::int64_t runs = 1;
        if (in_.more() && allDigits(in_.args[in_.next])) {
            const std::string& n = in_.take();
            auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), runs);
            if (error != std::errc{} || runs == 0) return usage("Invalid # after -undo option.\n");
        }
        line_.options.undo = runs;
        return std::nullopt;
    }

    // The options tolvane began with, whose messages never changed, and
    // -nopause, which takes away the closing pause and nothing else.
    static bool firstSet(const std::string& arg) {
        for (const char* word : {"-s", "-u", "-c", "-d", "-f", "-r1", "-noq", "-q", "-help", "-nopause"})
            if (arg == word) return true;
        for (const DebugSwitch& d : kDebugSwitches)
            if (arg == d.word) return true;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return true;
        return false;
    }

    std::optional<Refusal> option(const std::string& arg) {
        Options& opt = line_.options;
        if (!firstSet(arg)) opt.reasons = true;
        std::optional<Refusal> end;
        if (buildsNames(arg)) {
            if (opt.undo > 0) return refuseWithUndo(arg);
            if (firstNamer_.empty()) firstNamer_ = arg;
        }
        if (arg == "-undo") return undo();
        if (arg == "-help") return ending(Then::Help, Ending{0, 0});
        if (arg == "--help" || arg == "-h") return ending(Then::OptionList, Ending{0, 0});
        if (arg == "--version") return ending(Then::Version, Ending{0, 0});
        if (arg == "-s" || arg == "-u") {
            std::optional<std::string> v = value(arg[1], "No # specified after -%c option.\n", end);
            if (!v) return end;
            if (arg == "-s") {
                opt.prefix = *v;
                opt.prefixGiven = true;
            } else
                append({kText, *v});
            return std::nullopt;
        }
        if (arg == "-c") return characters();
        if (arg == "-d" || arg == "-f" || arg == "-e") return datePart(arg[1]);
        if (arg == "-r1") return opt.r1 = true, std::nullopt;
        if (arg == "-g") return opt.groups = true, std::nullopt;
        if (arg == "-tree") return opt.tree = true, std::nullopt;
        if (arg == "-to") return destination();
        if (arg == "-backup") return backup();
        if (arg == "-verify") return verify();
        if (arg == "-copy") return opt.copy = true, std::nullopt;
        if (arg == "-import") return opt.import = opt.nopause = true, std::nullopt;
        if (arg == "-t") return opt.timeOrder = true, std::nullopt;
        if (arg == "-r2") return opt.r2 = true, std::nullopt;
        if (arg == "-shift" || arg == "-tz") return timeOption(arg);
        if (arg == "-x") return append({kExtension, ""}), std::nullopt;
        if (arg == "-noq") return opt.noq = true, std::nullopt;
        if (arg == "-q") return opt.showlist = false, std::nullopt;
        if (arg == "-nopause") return opt.nopause = true, std::nullopt;
        if (arg == "-watch") return opt.watch = true, std::nullopt;
        for (const DebugSwitch& d : kDebugSwitches)
            if (arg == d.word) return opt.trace.*d.on = true, std::nullopt;
        for (const CounterOption& c : kCounterOptions)
            if (arg == c.word) return counter(c);
        return usage("Invalid Option:  %s\n", arg);
    }

    // "-to DESTDIR": a directory of any length, so its value is not held to
    // the length of the other arguments.
    std::optional<Refusal> destination() {
        if (!in_.more() || in_.args[in_.next].empty()) return usage("No directory specified after -to option.\n");
        line_.options.destination = in_.take();
        return std::nullopt;
    }

    // "-backup BACKUPDIR", of any length as DESTDIR is.
    std::optional<Refusal> backup() {
        if (!in_.more() || in_.args[in_.next].empty()) return usage("No directory specified after -backup option.\n");
        line_.options.backup = in_.take();
        return std::nullopt;
    }

    // "-verify DIR": a directory of any length, as DESTDIR is.
    std::optional<Refusal> verify() {
        if (!in_.more() || in_.args[in_.next].empty()) return usage("No directory specified after -verify option.\n");
        line_.options.verify = in_.take();
        return std::nullopt;
    }

    std::optional<Refusal> characters() {
        std::optional<Refusal> end;
        std::optional<std::string> a = value('c', "No # specified after -%c option.\n", end);
        if (!a) return end;
        std::int64_t first, last;
        if (!readUnsigned(*a, first)) return usage("Invalid # after -c option.\n");
        std::optional<std::string> b = value('c', "Second # not specified after -%c option.\n", end);
        if (!b) return end;
        if (!readUnsigned(*b, last)) return usage("Invalid second # after -c option.\n");
        append({kChars, "", first - 1, last - first + 1});
        return std::nullopt;
    }

    std::optional<Refusal> datePart(char letter) {
        std::optional<Refusal> end;
        std::optional<std::string> word = value(letter, "No # specified after -%c option.\n", end);
        if (!word) return end;
        for (const DateWord& d : kDateWords) {
            if (*word == d.word) {
                append({letter == 'd' ? kCurrentDate : letter == 'f' ? kFileDate : kCaptureDate, "", 0, d.digits, d.part});
                return std::nullopt;
            }
        }
        return ending(Then::End, Ending{1, kUnattendedPause}, withLetter("Invalid -%c date component:  %s\n", letter),
                      *word);
    }

    // The counter file is read when the run comes to the counter, before
    // whatever ends the run after this option.
    std::optional<Refusal> counter(const CounterOption& c) {
        if (line_.counter != CounterKind::None) return usage("Invalid %s, -n option already specified.\n", c.word);
        append({c.kind, "", 0, c.width});
        line_.counter = c.kind == kLetters ? CounterKind::Letters : CounterKind::Number;
        return std::nullopt;
    }

    ArgumentReader in_;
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

ComponentList importComponents() {
    ComponentList list;
    list.entries = {{kCaptureDate, "", 0, 4, kYyyy}, {kText, "/"},
                    {kCaptureDate, "", 0, 4, kYyyy}, {kText, "-"},
                    {kCaptureDate, "", 0, 2, kMm},   {kText, "-"},
                    {kCaptureDate, "", 0, 2, kDd},   {kText, "/"},
                    {kCaptureDate, "", 0, 4, kYyyy}, {kCaptureDate, "", 0, 2, kMm},
                    {kCaptureDate, "", 0, 2, kDd},   {kText, "_"},
                    {kNumber, "", 0, 4},             {kExtension, ""}};
    return list;
}

CommandLine readCommandLine(const std::vector<std::string>& args) { return Reader(args).read(); }

Ending sayRefusal(Platform& platform, const std::string& programName, const Refusal& refusal) {
    if (!refusal.text.empty()) say(platform, Stream::Err, refusal.text.c_str(), refusal.argument.c_str());
    switch (refusal.then) {
        case Then::Usage: printUsage(platform, programName); break;
        case Then::Help: printHelp(platform); break;
        case Then::OptionList: printOptionList(platform, programName); break;
        case Then::Version: printVersion(platform); break;
        case Then::End: break;
    }
    return refusal.ending;
}

std::optional<Ending> lockCounter(Platform& platform, const std::string& programName, const CommandLine& command,
                                  HeldCounter& held, std::int64_t& counted) {
    std::int64_t value = 0;
    held.reasons = command.options.reasons;
    switch (readCounterFile(platform, value, held)) {
        case CounterFile::Read: break;
        case CounterFile::Unopened:
            // The first part of this ending's pause: -nopause takes off both.
            if (!command.options.nopause) platform.sleepSeconds(kCounterOpenPause);
            return usageExit(platform, programName);
        case CounterFile::Busy:
        case CounterFile::Empty:
        case CounterFile::Invalid: return Ending{1, kUnattendedPause};
    }
    counted = countedFrom(value, command.counter);
    return std::nullopt;
}

}  // namespace tolvane
