#include "platform/sim/sim_platform.h"

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/start_actions.h"

namespace platform::sim {

namespace {
std::string MakeTempFolder() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  static int counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::filesystem::path p =
        base / ("simplatform-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (std::filesystem::create_directory(p, ec)) return p.string() + "/";
  }
  throw std::runtime_error("cannot create a temporary folder");
}
}  // namespace

SimPlatform::SimPlatform()
    : folder_(MakeTempFolder()),
      profiles(PortableProfiles::Folders{folder_, folder_ + "windows/", folder_ + "temp/", folder_ + "system/"}) {
  core::ResetProcessState();
  Install(Services{&loop, &ui, &serial, &profiles, &restart, &lampState});
}

SimPlatform::~SimPlatform() {
  core::ResetProcessState();
  Install(Services{});
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool SimPlatform::FileExists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

std::string SimPlatform::ReadFile(const std::string& name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void SimPlatform::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out << content;
}

void SimPlatform::RemoveFile(const std::string& name) const {
  std::error_code ec;
  std::filesystem::remove(PathOf(name), ec);
}

}  // namespace platform::sim
