// The step messages of the planners, the executor and its carriers, in one
// table: what each act says as it is planned, done, kept, refused or
// stopped, each with its stream and its printf format (every argument a
// name or a text, `%s`).  `tell` checks at compile time that a step is given
// as many arguments as its format takes.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

#include "base/console.h"
#include "platform/platform.h"

namespace tolvane {

enum class Step : unsigned char {
    // Renames
    AboutToRename,
    Renamed,
    RenamedBack,
    RenameUnwritten,
    RenameUnsafe,
    RenameDiffers,
    RenameFailed,
    RenameUnrecorded,
    RenameUnrecordedUndone,
    NotRenamedBack,
    PassedOverName,
    PassedOverNewName,
    InUse,
    NoAccess,
    NotSynced,
    // Copies
    AboutToCopy,
    Copied,
    CopyFailed,
    CopyStopped,
    CopyUnrecorded,
    // Folders
    FolderBlocked,
    FolderUnwritten,
    FolderUnrecorded,
    AboutToRemoveFolder,
    RemovedFolder,
    KeptFolder,
    // The undo of copies
    AboutToRemoveCopy,
    RemovedCopy,
    RemovalUnwritten,
    RemovalUnrecorded,
    CopyNotRemoved,
    KeptChangedCopy,
    KeptCopySourceGone,
    KeptCopySourceChanged,
    KeptCopySourceUnreadable,
    // The pass
    InterruptedRenames,
    InterruptedCopies,
    InterruptedNothingRenamed,
    InterruptedNothingCopied,
    BatchUnwritten,
    // The check of a library
    CheckInterrupted,
    CheckFinding,
};

struct StepText {
    Step step;
    Stream stream;
    const char* format;
};

inline constexpr StepText kSteps[] = {
    {Step::AboutToRename, Stream::Err, "About to rename %s %s\n"},
    {Step::Renamed, Stream::Out, "Renamed %s %s\n"},
    {Step::RenamedBack, Stream::Out, "Renamed back %s %s\n"},
    {Step::RenameUnwritten, Stream::Err, "STOP, rename %s %s could not be written into %s%s\n"},
    {Step::RenameUnsafe, Stream::Err, "STOP, rename %s %s cannot be written safely into %s\n"},
    {Step::RenameDiffers, Stream::Err, "STOP, rename %s %s differs from the confirmed plan\n"},
    {Step::RenameFailed, Stream::Err, "STOP, rename %s %s FAILED%s\n"},
    {Step::RenameUnrecorded, Stream::Err, "STOP, rename %s %s was done but could not be recorded in %s%s\n"},
    {Step::RenameUnrecordedUndone, Stream::Err, "STOP, rename %s %s could not be recorded in %s and was undone%s\n"},
    {Step::NotRenamedBack, Stream::Err, "STOP, %s could not be renamed back to %s%s\n"},
    {Step::PassedOverName, Stream::Err, "Passed over %s: a name with a line end cannot be recorded in %s\n"},
    {Step::PassedOverNewName, Stream::Err,
     "Passed over %s: its new name %s has a line end, which cannot be recorded in %s\n"},
    {Step::InUse, Stream::Out, "STOP %s already exists\n"},
    {Step::NoAccess, Stream::Out, "No access to %s\n"},
    {Step::NotSynced, Stream::Err, "STOP, %s could not be synced to the disk: %s\n"},

    {Step::AboutToCopy, Stream::Err, "About to copy %s %s\n"},
    {Step::Copied, Stream::Out, "Copied %s %s\n"},
    {Step::CopyFailed, Stream::Err, "FAILED, copy %s %s: %s\n"},
    {Step::CopyStopped, Stream::Err, "STOP, copy %s %s: %s\n"},
    {Step::CopyUnrecorded, Stream::Err, "STOP, copy %s %s could not be recorded in %s%s\n"},

    {Step::FolderBlocked, Stream::Err, "STOP, folder %s cannot be made: %s\n"},
    {Step::FolderUnwritten, Stream::Err, "STOP, folder %s could not be written into %s: %s\n"},
    {Step::FolderUnrecorded, Stream::Err, "STOP, folder %s was made but could not be recorded in %s: %s\n"},
    {Step::AboutToRemoveFolder, Stream::Err, "About to remove folder %s if it is left empty\n"},
    {Step::RemovedFolder, Stream::Out, "Removed folder %s\n"},
    {Step::KeptFolder, Stream::Out, "Kept folder %s: %s\n"},

    {Step::AboutToRemoveCopy, Stream::Err, "About to remove copy %s if it is unchanged\n"},
    {Step::RemovedCopy, Stream::Out, "Removed copy %s\n"},
    {Step::RemovalUnwritten, Stream::Err, "STOP, copy %s could not be written into %s: %s\n"},
    {Step::RemovalUnrecorded, Stream::Err, "STOP, the removal of copy %s could not be recorded in %s: %s\n"},
    {Step::CopyNotRemoved, Stream::Err, "STOP, copy %s could not be removed: %s\n"},
    {Step::KeptChangedCopy, Stream::Out, "Kept copy %s: it changed since it was copied\n"},
    {Step::KeptCopySourceGone, Stream::Err, "Kept copy %s: its source %s is no longer on the card\n"},
    {Step::KeptCopySourceChanged, Stream::Err, "Kept copy %s: its source %s has changed\n"},
    {Step::KeptCopySourceUnreadable, Stream::Err, "Kept copy %s: its source %s cannot be read: %s\n"},

    {Step::InterruptedRenames, Stream::Err, "STOP, interrupted by %s: every rename done is in %s\n"},
    {Step::InterruptedCopies, Stream::Err, "STOP, interrupted by %s: every copy done is in %s\n"},
    {Step::InterruptedNothingRenamed, Stream::Err, "STOP, interrupted by %s: nothing renamed\n"},
    {Step::InterruptedNothingCopied, Stream::Err, "STOP, interrupted by %s: nothing copied\n"},
    {Step::BatchUnwritten, Stream::Err, "STOP, %s could not be written%s\n"},

    {Step::CheckInterrupted, Stream::Err, "STOP, interrupted by %s: the check ends here\n"},
    {Step::CheckFinding, Stream::Out, "%s %s: recorded %s, found %s\n"},
};

// A row of the table for each step, in the order of the steps.
consteval bool stepsInOrder() {
    for (std::size_t i = 0; i < std::size(kSteps); ++i)
        if (static_cast<std::size_t>(kSteps[i].step) != i) return false;
    return static_cast<std::size_t>(Step::CheckFinding) + 1 == std::size(kSteps);
}
static_assert(stepsInOrder(), "kSteps holds one row for each Step, in order");

constexpr const StepText& stepText(Step step) { return kSteps[static_cast<std::size_t>(step)]; }

// The number of arguments a format takes; -1 for a conversion other than %s.
consteval int stepArguments(const char* format) {
    int count = 0;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') continue;
        if (*++f == 's')
            ++count;
        else if (*f != '%')
            return -1;
    }
    return count;
}

// What a step's `%s` takes: a C string or a std::string.
template <class A>
concept StepArgument =
    std::same_as<std::remove_cvref_t<A>, std::string> || std::is_convertible_v<const A&, const char*>;

inline const char* stepArgument(const std::string& text) { return text.c_str(); }
inline const char* stepArgument(const char* text) { return text; }

// A step given `Count` arguments: a compile-time error unless its format
// takes as many.  Made from a Step without a word, as a call names it.
template <std::size_t Count>
struct StepWith {
    Step step;
    consteval StepWith(Step s) : step(s) {
        if (stepArguments(stepText(s).format) != static_cast<int>(Count)) throw "a step given the wrong arguments";
    }
};

// Says `step` on its stream with its arguments.
template <StepArgument... A>
void tell(Platform& platform, StepWith<sizeof...(A)> step, const A&... args) {
    const StepText& text = stepText(step.step);
    say(platform, text.stream, text.format, stepArgument(args)...);
}

// What an interruption says of a pass of one kind of act: of the executing
// pass (the request, the history), of the planning pass (the request).
struct Interruption {
    StepWith<2> executing;
    StepWith<1> planning;
};
inline constexpr Interruption kRenamesInterrupted{Step::InterruptedRenames, Step::InterruptedNothingRenamed};
inline constexpr Interruption kCopiesInterrupted{Step::InterruptedCopies, Step::InterruptedNothingCopied};

// "STOP NAME already exists": a destination in use that no fall-back can free.
void sayInUse(Platform& platform, const std::string& name);

// "No access to NAME": a source that cannot be read or has gone.
void sayNoAccess(Platform& platform, const std::string& name);

}  // namespace tolvane
