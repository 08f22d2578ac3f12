#include "modemswitch/lamp_state_reporter.h"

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
  }
  Publish();
}

void LampStateReporter::Refresh() {
  if (publisher_) Publish();
}

void LampStateReporter::Publish() {
  const platform::Status status = publisher_->Publish(on_, since_);
  if (status.ok()) {
    failing_ = false;
    return;
  }
  if (failing_) return;  // said already
  failing_ = true;
  publisher_->Report("the lamp state for other programs is not up to date: " + status.ToString());
}

}  // namespace modemswitch
