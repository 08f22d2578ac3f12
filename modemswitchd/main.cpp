// modemswitchd on Linux: modemswitch's main scheme as a service without a
// desktop. Controls held in memory, a poll loop on the monotonic clock, the
// signals through a signalfd, and the real serial port, INI files and lamp
// state file in the files folder (~/.config/modemswitch in the packaged
// build, next to the program in a portable one, or --folder DIR).
//
// Exit codes (also in the manual page):
//   0  ended by SIGTERM or SIGINT
//   1  an unexpected failure (the signals could not be set up)
//   2  bad command line
//   3  the files folder does not exist and cannot be made, or is no folder
//   4  another program (modemswitch or another modemswitchd) holds the folder

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "modemswitchd/daemon.h"
#include "modemswitchd/daemon_log.h"
#include "platform/headless/headless_loop.h"
#include "platform/headless/headless_ui.h"
#include "platform/headless/signal_receiver.h"
#include "platform/posix/files_folder.h"
#include "platform/posix/lamp_state_file.h"
#include "platform/posix/posix_profiles.h"
#include "platform/posix/posix_serial.h"
#include "platform/version.h"


namespace {

using modemswitchd::DaemonLog;
using modemswitchd::Text;

constexpr int kEnded = 0;
constexpr int kUnexpected = 1;
constexpr int kBadArguments = 2;
constexpr int kNoFolder = 3;
constexpr int kFolderHeld = 4;

void WriteLine(const std::string& line) {
  std::string text = line + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void WriteOut(const std::string& text) {
  const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
  (void)n;
}

const Text kUsage{
    "Использование: modemswitchd [--folder ПАПКА]\n"
    "Включает и выключает устройство через модем, как modemswitch, но без окна:\n"
    "служба для systemd. Настройки — в «com i dlit.ini», запросы — через vr.ini,\n"
    "состояние — в lamp-state.txt; всё это в рабочей папке (~/.config/modemswitch).\n"
    "SIGHUP перечитывает настройки, SIGTERM завершает работу.\n\n"
    "  --folder ПАПКА  другая рабочая папка вместо обычной\n"
    "  --help          эта справка\n"
    "  --version       версия\n"
    "Подробнее: man modemswitchd\n",
    "Usage: modemswitchd [--folder DIR]\n"
    "Switches a device through a modem as modemswitch does, without a window: a\n"
    "service for systemd. Settings in \"com i dlit.ini\", requests through vr.ini,\n"
    "the state in lamp-state.txt, all in the files folder (~/.config/modemswitch).\n"
    "SIGHUP reads the settings again, SIGTERM ends it.\n\n"
    "  --folder DIR  the files folder to use instead of the usual one\n"
    "  --help        this help\n"
    "  --version     the version\n"
    "More: man modemswitchd\n"};

// The lamp state file, named for the service, with its failures in the log.
class ServiceLampState : public platform::posix::PosixLampStatePublisher {
 public:
  explicit ServiceLampState(const DaemonLog& log) : PosixLampStatePublisher("modemswitchd"), log_(log) {}
  void Report(const std::string& message) override { log_.Write(message); }

 private:
  const DaemonLog& log_;
};

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  return std::string(buffer.data()) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);  // a closed log must not end the service
  const DaemonLog log(modemswitchd::RussianLocale(), WriteLine);

  std::string folderOption;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      WriteOut(log.Say(kUsage));
      return kEnded;
    }
    if (a == "--version") {
      WriteOut(std::string("modemswitchd ") + platform::kVersion + "\n");
      return kEnded;
    }
    if (a == "--folder" && i + 1 < argc) {
      folderOption = argv[++i];
      haveFolder = true;
    } else if (a.rfind("--folder=", 0) == 0) {
      folderOption = a.substr(9);
      haveFolder = true;
    } else {
      log.Line({"Неизвестный параметр «{arg}». Справка: modemswitchd --help",
                "Unknown argument \"{arg}\". See: modemswitchd --help"},
               {{"arg", a}});
      return kBadArguments;
    }
    if (haveFolder && folderOption.empty()) {
      log.Line({"Параметр --folder задан с пустым значением.", "--folder has an empty value."});
      return kBadArguments;
    }
  }

  // The files folder: --folder, which must exist, or the rule every program
  // of the project follows, which makes the user's folder when it is missing.
  platform::posix::PosixProfiles::Folders folders = platform::posix::LinuxFolders();
  if (haveFolder) {
    folders.files = platform::posix::WithSlash(Absolute(folderOption));
    struct stat st {};
    int err = 0;
    if (::stat(folders.files.c_str(), &st) != 0)
      err = errno;
    else if (!S_ISDIR(st.st_mode))
      err = ENOTDIR;
    if (err != 0) {
      log.Line({"Папку {folder} нельзя использовать: {cause}.", "The folder {folder} cannot be used: {cause}."},
               {{"folder", folders.files}, {"cause", log.Cause(err)}});
      return kNoFolder;
    }
  } else {
    const platform::Status made =
        platform::posix::PrepareFilesFolder(platform::posix::BuiltFilesLayout(), folders.files);
    if (!made.ok()) {
      log.Line({"Рабочую папку нельзя использовать: {context}: {cause}.",
                "The files folder cannot be used: {context}: {cause}."},
               {{"context", made.context()}, {"cause", log.Cause(made)}});
      return kNoFolder;
    }
  }

  // Only one program on one folder: the state file's hold says who runs.
  // Nothing is written before this point, and nothing after a refusal.
  ServiceLampState lampState(log);
  const platform::Status held = lampState.Open(folders.files);
  if (platform::posix::HeldByAnother(held)) {
    const std::string holder = platform::posix::HolderOf(folders.files);
    if (holder == "modemswitchd") {
      log.Line({"Папку {folder} уже занимает другой экземпляр modemswitchd, а в одной папке может работать только "
                "одна программа. Этот экземпляр ничего не записал и завершает работу. Проверить: "
                "systemctl --user status modemswitchd",
                "The folder {folder} is held by another modemswitchd: only one program runs on one files "
                "folder. This one wrote nothing and ends. See: systemctl --user status modemswitchd"},
               {{"folder", folders.files}});
    } else if (holder == "modemswitch") {
      log.Line({"Папку {folder} уже занимает modemswitch (программа с окном), а в одной папке может работать только "
                "одна программа. modemswitchd ничего не записал и завершает работу. Закройте окно modemswitch "
                "или укажите службе другую папку (--folder).",
                "The folder {folder} is held by modemswitch (the window program): only one program runs on one "
                "files folder. modemswitchd wrote nothing and ends. Close the modemswitch window, or give the "
                "service another folder (--folder)."},
               {{"folder", folders.files}});
    } else {
      log.Line({"Папку {folder} уже занимает другая программа (modemswitch или modemswitchd), а в одной папке может "
                "работать только одна программа. modemswitchd ничего не записал и завершает работу.",
                "The folder {folder} is held by another program (modemswitch or modemswitchd): only one program "
                "runs on one files folder. modemswitchd wrote nothing and ends."},
               {{"folder", folders.files}});
    }
    return kFolderHeld;
  }
  if (held.ok()) {
    // Held and written at once: a reader sees a running service from here on.
    lampState.Publish(false, lampState.LocalTimeNow(), "").IgnoreError();  // a failure is reported by the next one
  } else {
    log.Line({"Не удалось захватить файл состояния ({context}: {cause}): служба работает, но другие программы "
              "будут считать, что она не запущена.",
              "The state file cannot be held ({context}: {cause}): the service runs, but other programs see "
              "it as not running."},
             {{"context", held.context()}, {"cause", log.Cause(held)}});
  }

  platform::headless::SignalReceiver signals;
  if (const platform::Status s = signals.Open({SIGTERM, SIGINT, SIGHUP}); !s.ok()) {
    log.Line({"Не удалось настроить обработку сигналов ({context}: {cause}).", "The signals cannot be set up ({context}: {cause})."},
             {{"context", s.context()}, {"cause", log.Cause(s)}});
    return kUnexpected;
  }

  platform::headless::HeadlessLoop loop;
  platform::headless::HeadlessUi ui;
  platform::posix::PosixSerialPorts serial(folders.files);
  platform::posix::PosixProfiles profiles(folders);
  platform::Install({.loop = &loop,
                     .ui = &ui,
                     .serial = &serial,
                     .profiles = &profiles,
                     .restart = nullptr,
                     .lampState = held.ok() ? &lampState : nullptr});

  modemswitchd::DaemonSetup setup;
  setup.folder = folders.files;
  setup.lookAtPort = [&serial](int number) {
    modemswitchd::PortLook look;
    look.device = serial.DevicePath(number);
    struct stat st {};
    look.exists = ::stat(look.device.c_str(), &st) == 0;
    // A link (ports/comN, /dev/serial/by-id/...) with the device it leads
    // to, or, when that is gone (an adapter unplugged), with what it names.
    if (char* real = look.exists ? ::realpath(look.device.c_str(), nullptr) : nullptr) {
      if (look.device != real) look.device += std::string(" -> ") + real;
      std::free(real);
    } else if (!look.exists) {
      std::vector<char> target(4096);
      const ssize_t n = ::readlink(look.device.c_str(), target.data(), target.size() - 1);
      if (n > 0) look.device += " -> " + std::string(target.data(), static_cast<std::size_t>(n));
    }
    return look;
  };
  setup.portFailure = [&serial, &log]() -> std::string {
    const platform::Status& failure = serial.LastError();
    if (failure.ok()) return {};
    return failure.context() + ": " + log.Cause(failure);
  };

  {
    modemswitchd::Daemon daemon(ui, log, std::move(setup));
    const int watch = loop.Watch(signals.Fd(), [&] {
      while (const int s = signals.Next()) {
        if (s == SIGHUP)
          daemon.ReadSettingsAgain();
        else
          daemon.Stop(s == SIGINT ? "SIGINT" : "SIGTERM");
      }
    });
    daemon.Start();
    loop.Run();
    loop.Unwatch(watch);
  }  // the scheme goes first: the state file says "off", the port closes
  platform::Install({});
  return kEnded;
}
