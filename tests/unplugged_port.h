#pragma once
// A real serial port for the scheme tests: a pseudo-terminal whose slave side
// is COM 6 of a files folder (ports/com6) and whose master side plays the
// modem. Closing the master is a USB adapter pulled out: every later write to
// the port fails with EIO.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class UnpluggedPort {
 public:
  // folder ends in "/".
  explicit UnpluggedPort(const std::string& folder) {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    device_ = name;
    std::filesystem::create_directories(folder + "ports");
    std::filesystem::create_symlink(device_, folder + "ports/com6");
  }
  ~UnpluggedPort() {
    Unplug();
    if (slave_ >= 0) ::close(slave_);
  }
  UnpluggedPort(const UnpluggedPort&) = delete;
  UnpluggedPort& operator=(const UnpluggedPort&) = delete;

  const std::string& Device() const { return device_; }
  // What the modem has received so far.
  std::string Received() {
    char buffer[256];
    for (ssize_t n; master_ >= 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0;)
      received_.append(buffer, static_cast<std::size_t>(n));
    return received_;
  }
  void Unplug() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;  // kept open, so that the device stays while the master is gone
  std::string device_;
  std::string received_;
};
