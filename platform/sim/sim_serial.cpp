#include "platform/sim/sim_serial.h"

#include <algorithm>

namespace platform::sim {

class SimSerial::Handle : public SerialHandle {
 public:
  Handle(SimSerial& s, std::string device) : s_(s), device_(std::move(device)) {
    s_.open.insert(device_);
    ++s_.liveHandles;
  }
  ~Handle() override {
    s_.open.erase(device_);
    --s_.liveHandles;
    Log("close", "");
  }
  bool GetState() override {
    Log("GetState", "");
    return true;
  }
  bool BuildState(const std::string& settings) override {
    Log("BuildState", settings);
    return !s_.failBuildState || Fail();
  }
  bool SetState() override {
    Log("SetState", "");
    return !s_.failSetState || Fail();
  }
  bool SetTimeouts(const CommTimeouts& t) override {
    s_.lastTimeouts = t;
    Log("SetTimeouts", std::to_string(t.ReadIntervalTimeout) + " " + std::to_string(t.ReadTotalTimeoutMultiplier) +
                           " " + std::to_string(t.ReadTotalTimeoutConstant) + " " +
                           std::to_string(t.WriteTotalTimeoutMultiplier) + " " +
                           std::to_string(t.WriteTotalTimeoutConstant));
    return !s_.failSetTimeouts || Fail();
  }
  bool Write(const std::string& bytes, std::uint32_t& written) override {
    written = 0;
    if (s_.failWrites || !s_.devices.count(device_)) {
      Log("write-failed", bytes);
      return Fail();
    }
    std::size_t n = bytes.size();
    if (s_.cutWritesTo >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(s_.cutWritesTo));
    written = static_cast<std::uint32_t>(n);
    Log("write", bytes.substr(0, n));
    return true;
  }

  Status LastError() const override { return lastError_; }

 private:
  bool Fail() {
    lastError_ = s_.cause;
    return false;
  }
  void Log(const char* call, const std::string& bytes) {
    s_.events.push_back({s_.clock_.NowMs(), device_, call, bytes});
  }
  SimSerial& s_;
  std::string device_;
  Status lastError_;
};

std::unique_ptr<SerialHandle> SimSerial::Open(const std::string& deviceName) {
  if (!devices.count(deviceName) || open.count(deviceName)) {
    events.push_back({clock_.NowMs(), deviceName, "open-failed", ""});
    return nullptr;
  }
  events.push_back({clock_.NowMs(), deviceName, "open", ""});
  return std::make_unique<Handle>(*this, deviceName);
}

std::vector<SerialEvent> SimSerial::Writes() const { return Calls("write"); }

std::vector<SerialEvent> SimSerial::Calls(const std::string& call) const {
  std::vector<SerialEvent> r;
  std::copy_if(events.begin(), events.end(), std::back_inserter(r), [&](const SerialEvent& e) { return e.call == call; });
  return r;
}

}  // namespace platform::sim
