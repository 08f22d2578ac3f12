#pragma once
// The service's log: one line per event on standard error, which the journal
// keeps. Every line is a whole sentence in Russian under a Russian locale and
// in English otherwise, chosen as modemswitch-request chooses its language.

#include <functional>
#include <string>
#include <utility>

#include "platform/common/messages.h"
#include "platform/status.h"

namespace modemswitchd {

// The sentences, their placeholders and the choice of language are the
// tools' own (platform/common/messages.h).
using platform::Fill;
using platform::RussianLocale;
using platform::Text;

class DaemonLog {
 public:
  // sink takes one line, UTF-8, without its line end.
  DaemonLog(bool russian, std::function<void(const std::string&)> sink)
      : russian_(russian), sink_(std::move(sink)) {}

  bool Russian() const { return russian_; }
  // The sentence in the log's language with each {name} replaced.
  std::string Say(const Text& text, Fill fill = {}) const { return platform::Say(russian_, text, fill); }
  void Line(const Text& text, Fill fill = {}) const { Write(Say(text, fill)); }
  // A line as it is.
  void Write(const std::string& line) const {
    if (sink_) sink_(line);
  }
  // The cause of a failure in the log's language (platform::CauseWords); an
  // errno value (a GetLastError value on Windows) as the system's error.
  std::string Cause(const platform::Status& status) const;
  std::string Cause(int err) const;

 private:
  bool russian_;
  std::function<void(const std::string&)> sink_;
};

}  // namespace modemswitchd
