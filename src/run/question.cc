#include "run/question.h"

#include "base/bytes.h"
#include "base/console.h"
#include "execute/passes.h"

namespace tolvane {

namespace {

enum class Judged { Yes, No, Unrecognised, Again };

Judged judge(const char* ans, int lgh) {
    if (lgh < 1) return Judged::Again;
    for (int i = 0; i <= lgh; ++i) {
        if (isDelimiter(ans[i])) continue;
        if (ans[i] == 'y' || ans[i] == 'Y') return Judged::Yes;
        if (ans[i] == 'n' || ans[i] == 'N') return Judged::No;
        return Judged::Unrecognised;
    }
    return Judged::Unrecognised;
}

// The answer loop; Unrecognised at the end of input, or a read error.
Judged confirmed(Platform& p, const Trace& trace) {
    say(p, Stream::Err, "%s  ", "OK to continue? ");
    for (;;) {
        char ans[82];
        int n = 0;
        if (p.readInputLine(ans, 80, n) || n <= 0) return Judged::Unrecognised;
        // A last line without a line end is judged like any other line.
        if (n < 79 && ans[n - 1] != '\n') {
            ans[n++] = '\n';
            ans[n] = '\0';
        }
        int lgh = n - 1;
        trace.answer(lgh, ans);
        switch (Judged judged = judge(ans, lgh)) {
            case Judged::Yes:
            case Judged::No: return judged;
            case Judged::Unrecognised: say(p, Stream::Err, "Please answer Yes (y) or No (n):  "); break;
            case Judged::Again: break;
        }
    }
}

}  // namespace

Answer ask(Platform& p, const Trace& trace, bool copies) {
    Judged judged = confirmed(p, trace);
    if (judged == Judged::Yes) return Answer::Yes;
    if (p.interruption()) {
        // The question's line is still open.
        say(p, Stream::Err, "\n");
        interrupted(p, false, copies ? kCopiesInterrupted : kRenamesInterrupted);
        return Answer::Interrupted;
    }
    if (!copies) {
        say(p, Stream::Out, "Nothing Renamed\nRename commands left in rtolvane.bat\n");
        return Answer::No;
    }
    if (judged == Judged::No) {
        say(p, Stream::Out, "Nothing copied\nCopy commands left in rtolvane.bat\n");
        return Answer::No;
    }
    say(p, Stream::Err, "\nNo answer: nothing copied\n");
    say(p, Stream::Out, "Copy commands left in rtolvane.bat\n");
    return Answer::None;
}

}  // namespace tolvane
