#pragma once
// A scripted serial port: tests say which devices exist and how writes
// behave, and read back every call with its virtual time.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::sim {

struct SerialEvent {
  std::int64_t timeMs;
  std::string device;
  std::string call;   // "open", "open-failed", "GetState", "BuildState", "SetState", "SetTimeouts", "write", "close"
  std::string bytes;  // written bytes, or the settings text
};

class SimSerial : public SerialPorts {
 public:
  explicit SimSerial(const EventLoop& clock) : clock_(clock) {}

  std::unique_ptr<SerialHandle> Open(const std::string& deviceName) override;

  // "\\.\Com" + number.
  static std::string DeviceName(int number) { return "\\\\.\\Com" + std::to_string(number); }
  void AddPort(int number) { devices.insert(DeviceName(number)); }
  void RemovePort(int number) { devices.erase(DeviceName(number)); }  // the device vanishes

  // Only the writes: bytes and their virtual times.
  std::vector<SerialEvent> Writes() const;
  std::vector<SerialEvent> Calls(const std::string& call) const;
  bool IsOpen(const std::string& device) const { return open.count(device) > 0; }

  std::set<std::string> devices;
  std::set<std::string> open;
  std::vector<SerialEvent> events;
  CommTimeouts lastTimeouts;
  // Behaviour of the next calls.
  bool failWrites = false;
  int cutWritesTo = -1;  // >= 0: report at most this many bytes written
  bool failBuildState = false;
  bool failSetState = false;
  bool failSetTimeouts = false;
  // What a failing call of a handle gives as its cause (success: none known).
  Status cause;
  int liveHandles = 0;

 private:
  class Handle;
  const EventLoop& clock_;
};

}  // namespace platform::sim
