// The question between the planning and the executing pass.
#pragma once

#include "platform/platform.h"
#include "trace/trace.h"

namespace tolvane {

enum class Answer {
    Yes,
    No,           // said so: nothing renamed, the commands left in the batch file
    None,         // of copies: the input ended (no one can answer); said so
    Interrupted,  // a request to stop came while the question waited; said so
};

// Asks "OK to continue? " until the answer is yes or no.  End of input, or
// a read error, is the answer no, but for `copies` (a run that copies), where
// it is no answer.
Answer ask(Platform& platform, const Trace& trace, bool copies = false);

}  // namespace tolvane
