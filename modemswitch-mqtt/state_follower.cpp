#include "modemswitch-mqtt/state_follower.h"

#include <algorithm>

namespace mqtt_bridge {

bool StateFollower::Read() {
  const StateRead read = source_.Read();
  if (!read.status.ok()) {
    // Reported once per cause.
    if (read.status.ToString() != lastReadError_)
      log_.Log(say_({"файл состояния нельзя прочитать: {cause}", "cannot read the lamp state: {cause}"},
                    {{"cause", say_.Cause(read.status)}}));
    lastReadError_ = read.status.ToString();
    readOk_ = false;
    return false;
  }
  lastReadError_.clear();
  if (haveRead_ && present_ && !read.present)
    log_.Log(say_({"файл {file} исчез из папки {folder}", "{file} is gone from {folder}"},
                  {{"file", platform::kLampStateFileName}, {"folder", folder_}}));
  if (!haveRead_ || !readOk_ || read.state.running != lamp_.running)
    log_.Log(read.state.running ? say_({"modemswitch запущен", "modemswitch is running"})
                                : say_({"modemswitch не запущен", "modemswitch is not running"}));
  if (read.state.error != lamp_.error && !read.state.error.empty())
    log_.Log(say_({"modemswitch сообщает об ошибке: {text}", "modemswitch shows an error: {text}"},
                  {{"text", read.state.error}}));
  readOk_ = true;
  haveRead_ = true;
  present_ = read.present;
  lamp_ = read.state;
  return true;
}

void StateFollower::Changed(Clock::time_point now) {
  Read();
  settleFirst_ = now + std::chrono::milliseconds(100);
  settleSecond_ = now + std::chrono::seconds(1);
}

bool StateFollower::FolderGone() {
  if (!folderPresent_) return false;
  folderPresent_ = false;
  log_.Log(say_({"папка {folder} исчезла; до её возвращения выключатель отмечен как недоступный",
                 "the folder {folder} is gone; the switch is marked unavailable until it is back"},
                {{"folder", folder_}}));
  return true;
}

bool StateFollower::FolderBack(Clock::time_point now) {
  if (folderPresent_) return false;
  folderPresent_ = true;
  log_.Log(say_({"папка {folder} снова на месте", "the folder {folder} is back"}, {{"folder", folder_}}));
  Changed(now);
  return true;
}

bool StateFollower::Tick(Clock::time_point now) {
  bool read = false;
  for (std::optional<Clock::time_point>* settle : {&settleFirst_, &settleSecond_}) {
    if (*settle && now >= **settle) {
      settle->reset();
      Read();
      read = true;
    }
  }
  return read;
}

Clock::time_point StateFollower::NextDue() const {
  Clock::time_point due = Clock::time_point::max();
  if (settleFirst_) due = std::min(due, *settleFirst_);
  if (settleSecond_) due = std::min(due, *settleSecond_);
  return due;
}

}  // namespace mqtt_bridge
