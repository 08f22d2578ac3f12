#pragma once
// The bridge's contacts with the system on POSIX, behind the logic's seams:
// the log on standard error and the reports on standard output, the state
// file read through the platform's reader, and the request tool run with
// posix_spawn.

#include <string>

#include "modemswitch-mqtt/broker_link.h"
#include "modemswitch-mqtt/command_queue.h"
#include "modemswitch-mqtt/state_follower.h"

namespace mqtt_bridge {

class StderrLog : public LogSink {
 public:
  void Log(const std::string& line) override;
  void Report(const std::string& line) override;
};

class FileState : public StateSource {
 public:
  explicit FileState(std::string folder) : folder_(std::move(folder)) {}
  StateRead Read() override;

 private:
  std::string folder_;
};

class SpawnRunner : public RequestRunner {
 public:
  SpawnRunner(std::string tool, std::string folder, bool russian)
      : tool_(std::move(tool)), folder_(std::move(folder)), russian_(russian) {}
  int Start(Command command, std::string& error) override;
  void Kill(int id) override;

 private:
  std::string tool_;
  std::string folder_;
  bool russian_;
};

}  // namespace mqtt_bridge
