#pragma once
// Every sentence the request tool says, one function each, in Russian and
// in English. A sentence is whole in each language: what is filled in is a
// value (a path, a number, a cause), never a piece of another sentence.
// The functions return the text without its line end.

#include <string>

namespace request_tool::messages {

// ---- the command line ----
std::string TwoActions(bool russian, const std::string& first, const std::string& second);
std::string UnknownOption(bool russian, const std::string& arg);
std::string UnexpectedArgument(bool russian, const std::string& arg);
std::string BadValue(bool russian, const std::string& text);
std::string BadWait(bool russian, const std::string& text);
std::string EmptyFolder(bool russian);
std::string StatusTakesNoWait(bool russian);
std::string SeeHelp(bool russian);  // with its line end

// ---- the folder and the files ----
std::string NotWritten(bool russian);  // " The request was not written.", the end of a failure
std::string NoSuchFolder(bool russian, const std::string& folder);
std::string MadeAtFirstStart(bool russian);  // a hint after NoSuchFolder
std::string NotAFolder(bool russian, const std::string& folder);
std::string FolderUnreachable(bool russian, const std::string& folder, const std::string& cause);
std::string CannotLock(bool russian, const std::string& folder, const std::string& cause);
std::string LockHeldTooLong(bool russian, const std::string& folder, const std::string& seconds);
std::string WithoutLockNotWritten(bool russian);    // after CannotLock or LockHeldTooLong
std::string WithoutLockNotTakenBack(bool russian);  // the same, at a take-back
std::string NotAFileCause(bool russian);
std::string RequestFileUnreadable(bool russian, const std::string& path, const std::string& cause);
std::string KeepsChanging(bool russian, const std::string& path);
std::string FolderNotWritable(bool russian, const std::string& folder, const std::string& cause);
std::string FileNotWritable(bool russian, const std::string& path, const std::string& cause);
std::string StateFileUnreadable(bool russian, const std::string& cause);

// ---- placing the request ----
std::string AlreadyPending(bool russian, const std::string& value, const std::string& path);
std::string Written(bool russian, const std::string& value, const std::string& path);
std::string NotRunning(bool russian, const std::string& folder);
std::string StoppedAsWritten(bool russian);
std::string StoppedAsWrittenAndStays(bool russian, const std::string& path);

// ---- on and off (on: the lamp asked on) ----
std::string AlreadyThere(bool russian, bool on);
std::string PendingDoesIt(bool russian, bool on, const std::string& value);
std::string NewRequestMeanwhile(bool russian, const std::string& value);
std::string PendingNotTakenBack(bool russian, bool on, const std::string& value, const std::string& cause,
                                const std::string& path);
std::string PendingTakenBack(bool russian, bool on, const std::string& value);
std::string AlreadyBegun(bool russian, bool on);
std::string Stopped(bool russian);
std::string LampIs(bool russian, bool on);

// ---- waiting ----
std::string Switched(bool russian);
std::string Withdrawn(bool russian);
// The openings of a take-back's message, each ending in a blank.
std::string NoAnswer(bool russian, const std::string& seconds, const std::string& folder);
std::string StoppedBeforeDoing(bool russian);
// What the take-back found or did, after its opening.
std::string NoLongerInFile(bool russian);
std::string WrittenByAnother(bool russian);
std::string ChangedAfterWriting(bool russian);
std::string TakenBack(bool russian);
std::string NotTakenBack(bool russian, const std::string& cause, const std::string& path);

}  // namespace request_tool::messages
