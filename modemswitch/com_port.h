#pragma once
// ComPort: the serial port through which the sequencer reaches the modem. It
// opens a COM port with fixed line settings, writes command text to it and
// reports how many bytes went out; it never reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/element.h"
#include "core/link.h"
#include "core/value.h"
#include "platform/platform.h"

namespace modemswitch {

class ComPort : public core::Element {
 public:
  struct Settings {
    std::uint8_t PortIndex = 0;  // port number minus one: the fallback port
    std::int32_t BaudRate = 9600;
    std::int32_t ParityIndex = 0;  // into "NOEMS"
    std::int32_t TimeoutMs = 1;    // all five port time-outs
  };
  explicit ComPort(Settings s) : settings(s) {}

  // Closes the port if open, then opens the port numbered by PortIn (or
  // PortIndex + 1) at the speed of BaudIn (or BaudRate). Reports nothing: a
  // port that did not open shows only in the missing Sent of the next Send.
  void Open(core::Value& value, std::uint16_t index);
  // Writes the value as text; Sent carries the count written, 0 when the
  // write failed. Nothing at all while the port is closed.
  void Send(core::Value& value, std::uint16_t index);
  void Close(core::Value& value, std::uint16_t index);
  bool IsOpen() const { return handle_ != nullptr; }

  // "\\.\Com" followed by the number.
  static std::string DeviceName(std::int32_t number);
  // "baud=2400 parity=N data=8 stop=1 octs=off" for the given speed and parity.
  static std::string LineSettings(std::int32_t baud, std::int32_t parityIndex);

  Settings settings;
  core::Link Sent;
  core::Link BaudIn;  // data points
  core::Link PortIn;

  // Not a point: what the port did, with the system's cause, for the log and
  // the lamp state of other programs, outside the links (the scheme sees
  // only Sent). Told after every Open and every write on an open port
  // whether it worked, and if not, why the port did not open, refused its
  // line settings or took nothing (success when the backend cannot tell).
  enum class Action { Open, Write };
  std::function<void(Action, bool worked, const platform::Status& cause)> onResult;
  // The cause of the last failed Open or write, as above; success after one
  // that worked.
  const platform::Status& LastFailure() const { return lastFailure_; }

 private:
  void Note(Action action, bool worked, platform::Status cause);

  std::unique_ptr<platform::SerialHandle> handle_;
  platform::Status lastFailure_;
};

}  // namespace modemswitch
