#pragma once
// The result of a call that touches the system: success, or the system's own
// error (errno on Linux, GetLastError on Windows) with what was being done,
// or a fault of the data itself (a file that holds what it must not).
// A backend turns an error into a Status in one place at its edge
// (PosixError, Win32Error); callers pass it on or decide, visibly, to go on.
//
// The text of the system's error is kept as the system gave it (strerror or
// FormatMessage, UTF-8); a caller that shows it to a user may ask the system
// again in the user's language.

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Status {
 public:
  enum class Source { None, Errno, Windows, Other };
  // What a failure from Other is: the data's fault, not a system call's. Its
  // number is the status's code, so that a caller can say it in its own
  // words.
  enum class Fault { Unspecified = 0, NotAFile = 1, BadContent = 2 };

  Status() = default;
  static Status Ok() { return Status(); }
  // An error of the system: code is errno or GetLastError's value.
  static Status Error(Source source, int code, std::string context, std::string text) {
    Status s;
    s.source_ = source;
    s.code_ = code;
    s.context_ = std::move(context);
    s.text_ = std::move(text);
    return s;
  }
  // A fault of the data: a file of the wrong kind, or content (of a file, or
  // a text such as a serial port's settings) that is not what it must be.
  // text says it in English, e.g. "no valid lamp line".
  static Status Invalid(Fault fault, std::string context, std::string text) {
    return Error(Source::Other, static_cast<int>(fault), std::move(context), std::move(text));
  }

  bool ok() const { return source_ == Source::None; }
  explicit operator bool() const { return ok(); }
  Source source() const { return source_; }
  int code() const { return code_; }
  // The fault of a failure from Other; Unspecified for every other status.
  Fault fault() const { return source_ == Source::Other ? static_cast<Fault>(code_) : Fault::Unspecified; }
  // What was being done, e.g. "rename /home/ivan/.config/modemswitch/vr.ini".
  const std::string& context() const { return context_; }
  // The system's words for the error, e.g. "Permission denied".
  const std::string& text() const { return text_; }
  // "context: text", for logs and tests.
  std::string ToString() const { return ok() ? "OK" : context_ + ": " + text_; }

  // A caller that goes on whatever happened says so at the call.
  void IgnoreError() const {}

 private:
  Source source_ = Source::None;
  int code_ = 0;
  std::string context_;
  std::string text_;
};

}  // namespace platform
