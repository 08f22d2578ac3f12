#include "modemswitch/com_port.h"

#include "core/pull.h"

namespace modemswitch {

std::string ComPort::DeviceName(std::int32_t number) { return "\\\\.\\Com" + std::to_string(number); }

std::string ComPort::LineSettings(std::int32_t baud, std::int32_t parityIndex) {
  static const char kParity[] = "NOEMS";
  // An index outside the letters gives no letter: the settings text is then
  // refused and the port stays closed.
  std::string parity = parityIndex >= 0 && parityIndex < 5 ? std::string(1, kParity[parityIndex]) : std::string();
  return "baud=" + std::to_string(baud) + " parity=" + parity + " data=8 stop=1 " + "octs=off";
}

void ComPort::Open(core::Value& value, std::uint16_t) {
  handle_.reset();
  const std::int32_t port = core::PullInteger(value, PortIn, static_cast<std::int32_t>(settings.PortIndex) + 1);
  const std::int32_t baud = core::PullInteger(value, BaudIn, settings.BaudRate);
  platform::SerialPorts& ports = platform::Serial();
  std::unique_ptr<platform::SerialHandle> handle = ports.Open(DeviceName(port));
  if (!handle) {
    Note(Action::Open, false, ports.LastError());
    return;
  }
  handle->GetState();  // keeps the driver's values for everything not named below
  const auto t = static_cast<std::uint32_t>(settings.TimeoutMs);
  bool ok = handle->BuildState(LineSettings(baud, settings.ParityIndex)) && handle->SetState() &&
            handle->SetTimeouts(platform::CommTimeouts{t, t, t, t, t});
  // The cause is taken before the handle that knows it goes.
  Note(Action::Open, ok, ok ? platform::Status::Ok() : handle->LastError());
  if (ok) handle_ = std::move(handle);
}

void ComPort::Send(core::Value& value, std::uint16_t) {
  const std::string text = core::ValueToString(value);
  if (!handle_) return;
  std::uint32_t written = 0;
  const bool ok = handle_->Write(text, written);
  Note(Action::Write, ok, ok ? platform::Status::Ok() : handle_->LastError());
  core::FireLink(Sent, core::Value::Integer(ok ? static_cast<std::int32_t>(written) : 0));
}

void ComPort::Note(Action action, bool worked, platform::Status cause) {
  lastFailure_ = std::move(cause);
  if (onResult) onResult(action, worked, lastFailure_);
}

void ComPort::Close(core::Value&, std::uint16_t) { handle_.reset(); }

}  // namespace modemswitch
