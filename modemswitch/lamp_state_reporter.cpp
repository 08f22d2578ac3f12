#include "modemswitch/lamp_state_reporter.h"

#include "core/cp1251.h"
#include "platform/status_words.h"

namespace modemswitch {

LampStateReporter::LampStateReporter() : publisher_(platform::Installed().lampState) {
  if (!publisher_) return;
  since_ = publisher_->LocalTimeNow();
  Publish();
}

LampStateReporter::~LampStateReporter() { LampSwitched(false); }

void LampStateReporter::LampSwitched(bool on) {
  if (!publisher_) return;
  if (on != on_) {
    on_ = on;
    since_ = publisher_->LocalTimeNow();
    if (lifetime_ == ErrorLifetime::UntilSwitched) error_.clear();
  }
  Publish();
}

void LampStateReporter::StatusShown(const std::string& text) {
  if (!publisher_) return;
  if (text.empty() && lifetime_ == ErrorLifetime::UntilSwitched) return;  // the error stays published
  error_ = core::Cp1251ToUtf8(text);
  Publish();
}

void LampStateReporter::WriteFailed(const platform::Status& cause) {
  if (!publisher_) return;
  // In Russian, as the status line's own texts are.
  writeError_ = "Команда не записана в COM-порт";
  if (!cause.ok()) writeError_ += ": " + cause.context() + ": " + platform::CauseWords(cause, true);
  writeError_ += ".";
  Publish();
}

void LampStateReporter::WriteWorked() {
  if (!publisher_ || writeError_.empty()) return;
  writeError_.clear();
  Publish();
}

void LampStateReporter::Publish() {
  const platform::Status status = publisher_->Publish(on_, since_, error_.empty() ? writeError_ : error_);
  if (status.ok()) {
    failing_ = false;
    return;
  }
  if (failing_) return;  // said already
  failing_ = true;
  publisher_->Report("the lamp state for other programs is not up to date: " + status.ToString());
}

}  // namespace modemswitch
