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

// The answer loop.  End of input, or a read error, is the answer no.
bool confirmed(Platform& p, const Trace& trace) {
    say(p, Stream::Err, "%s  ", "OK to continue? ");
    for (;;) {
        char ans[82];
        int n = 0;
        if (p.readInputLine(ans, 80, n) || n <= 0) return false;
        // A last line without a line end is judged like any other line.
        if (n < 79 && ans[n - 1] != '\n') {
            ans[n++] = '\n';
            ans[n] = '\0';
        }
        int lgh = n - 1;
        trace.answer(lgh, ans);
        switch (judge(ans, lgh)) {
            case Judged::Yes: return true;
            case Judged::No: return false;
            case Judged::Unrecognised: say(p, Stream::Err, "Please answer Yes (y) or No (n):  "); break;
            case Judged::Again: break;
        }
    }
}

}  // namespace

Answer ask(Platform& p, const Trace& trace) {
    if (confirmed(p, trace)) return Answer::Yes;
    if (p.interruption()) {
        // The question's line is still open.
        say(p, Stream::Err, "\n");
        interrupted(p, false);
        return Answer::Interrupted;
    }
    say(p, Stream::Out, "Nothing Renamed\nRename commands left in rtolvane.bat\n");
    return Answer::No;
}

}  // namespace tolvane
