#pragma once
// The result of a call that touches the system: success, or the system's own
// error (errno on Linux, GetLastError on Windows) with what was being done.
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

  bool ok() const { return source_ == Source::None; }
  explicit operator bool() const { return ok(); }
  Source source() const { return source_; }
  int code() const { return code_; }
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
