// virtual-modem: a Hayes modem stand-in on a pseudo-terminal.
//
//   virtual-modem --port N --program <program or its folder> [--log FILE] [--once-for SECONDS]
//
// Opens a pseudo-terminal and links its device as ports/comN in the folder of
// the program, so that the program's COM port N reaches this modem. Every
// command line (ended by CR) is answered with "\r\nOK\r\n" and printed with
// the wall-clock time, the milliseconds since start and the line state:
// ATH1 takes the line off-hook (the relay lamp goes on), ATH or ATH0 puts it
// on-hook (the lamp goes off). The program may open and close the port as
// often as it likes. The link is removed on exit (SIGINT, SIGTERM, SIGHUP or
// the end of --once-for).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile sig_atomic_t stopSignal = 0;
void OnStopSignal(int signal) { stopSignal = signal; }

struct Options {
  int port = 0;
  std::string program;
  std::string logFile;
  double onceForSeconds = 0;  // 0: until a signal
};

void Usage(const char* self) {
  std::fprintf(stderr,
               "usage: %s --port N --program <program or its folder> [--log FILE] [--once-for SECONDS]\n"
               "  Links a pseudo-terminal as ports/comN next to the program and answers\n"
               "  AT commands on it like a Hayes modem, printing each one.\n",
               self);
}

bool ParsePort(const char* text, int& port) {
  if (!text || !*text) return false;
  long long n = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || n > INT_MAX) return false;
    n = n * 10 + (*p - '0');
  }
  if (n < 1 || n > INT_MAX) return false;
  port = static_cast<int>(n);
  return true;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--help" || a == "-h") return false;
    if (!next) {
      std::fprintf(stderr, "virtual-modem: %s needs a value\n", a.c_str());
      return false;
    }
    ++i;
    if (a == "--port") {
      if (!ParsePort(next, o.port)) {
        std::fprintf(stderr, "virtual-modem: --port wants a number from 1 up, not \"%s\"\n", next);
        return false;
      }
    } else if (a == "--program") {
      o.program = next;
    } else if (a == "--log") {
      o.logFile = next;
    } else if (a == "--once-for") {
      char* end = nullptr;
      errno = 0;
      o.onceForSeconds = std::strtod(next, &end);
      if (errno != 0 || end == next || *end != '\0' || !(o.onceForSeconds > 0) || o.onceForSeconds > 1e7) {
        std::fprintf(stderr, "virtual-modem: --once-for wants a number of seconds above 0, not \"%s\"\n", next);
        return false;
      }
    } else {
      std::fprintf(stderr, "virtual-modem: unknown option %s\n", a.c_str());
      return false;
    }
  }
  if (o.port == 0 || o.program.empty()) {
    std::fprintf(stderr, "virtual-modem: --port and --program are required\n");
    return false;
  }
  return true;
}

// The folder of the program (or the folder itself), ending in "/". Links are
// followed: the program finds its folder through /proc/self/exe, which names
// the file itself.
bool ProgramFolder(const std::string& program, std::string& folder) {
  char* full = ::realpath(program.c_str(), nullptr);
  if (!full) {
    std::fprintf(stderr, "virtual-modem: %s: %s\n", program.c_str(), std::strerror(errno));
    return false;
  }
  std::string path = full;
  std::free(full);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = path;
  } else {
    folder = path.substr(0, path.rfind('/'));  // realpath gives an absolute path
  }
  if (folder.empty() || folder.back() != '/') folder += '/';
  return true;
}

// Links ports/comN to the device, replacing a link left by an earlier run.
bool MakeLink(const std::string& folder, int port, const std::string& device, std::string& link) {
  const std::string ports = folder + "ports";
  if (::mkdir(ports.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "virtual-modem: cannot create %s: %s\n", ports.c_str(), std::strerror(errno));
    return false;
  }
  link = ports + "/com" + std::to_string(port);
  struct stat st{};
  if (::lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      std::fprintf(stderr, "virtual-modem: %s exists and is not a link; leaving it alone\n", link.c_str());
      return false;
    }
    ::unlink(link.c_str());
  }
  if (::symlink(device.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "virtual-modem: cannot link %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Removes the link if it still points at this run's device.
void RemoveLink(const std::string& link, const std::string& device) {
  char target[4096];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0) return;
  if (std::string(target, static_cast<std::size_t>(n)) == device) ::unlink(link.c_str());
}

class Modem {
 public:
  Modem(int master, std::FILE* log) : master_(master), log_(log) {}

  void Feed(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      char c = bytes[i];
      if (c == '\r') {
        Command(line_);
        line_.clear();
      } else if (c != '\n' && line_.size() < kLineLimit) {
        line_ += c;
      }
    }
  }

  void Say(const std::string& text) {
    std::string line = Stamp() + "  " + text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (log_) {
      std::fputs(line.c_str(), log_);
      std::fflush(log_);
    }
  }

 private:
  static constexpr std::size_t kLineLimit = 256;

  std::string Stamp() const {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    char wall[32];
    std::strftime(wall, sizeof wall, "%H:%M:%S", &local);
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    char text[96];
    std::snprintf(text, sizeof text, "%s.%03ld +%lld ms", wall, now.tv_nsec / 1000000L,
                  static_cast<long long>(since.count()));
    return text;
  }

  static std::string Shown(const std::string& line) {
    std::string s = "\"";
    for (unsigned char c : line) {
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        s += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        s += hex;
      }
    }
    return s + "\"";
  }

  std::string LineState() const { return offHook_ ? "off-hook: lamp ON" : "on-hook: lamp OFF"; }

  void Command(const std::string& raw) {
    std::string line;
    for (char c : raw) line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    while (!line.empty() && line.front() == ' ') line.erase(line.begin());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) return;  // a bare CR: a modem ignores it
    if (line.compare(0, 2, "AT") != 0) {
      Say(Shown(raw) + "  not a command, ignored; " + LineState());
      return;
    }
    // The hook commands among the others on the line: H, H0, H1.
    bool changed = false;
    for (std::size_t i = 2; i < line.size(); ++i) {
      if (line[i] != 'H' || line[i - 1] == '&' || line[i - 1] == '\\') continue;
      std::size_t j = i + 1;
      while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
      std::string digits = line.substr(i + 1, j - i - 1);
      if (digits.empty() || digits == "0") offHook_ = false, changed = true;
      else if (digits == "1") offHook_ = true, changed = true;
      i = j - 1;
    }
    Say(Shown(raw) + "  " + LineState() + (changed ? "" : " (unchanged)"));
    Reply("\r\nOK\r\n");
  }

  // Nobody needs to read the answers; when the far side's buffer is full
  // they are dropped.
  void Reply(const std::string& text) {
    ssize_t n = ::write(master_, text.data(), text.size());
    (void)n;
  }

  int master_;
  std::FILE* log_;
  std::string line_;
  bool offHook_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage(argv[0]);
    return 2;
  }
  std::string folder;
  if (!ProgramFolder(options.program, folder)) return 1;

  std::FILE* log = nullptr;
  if (!options.logFile.empty()) {
    log = std::fopen(options.logFile.c_str(), "a");
    if (!log) {
      std::fprintf(stderr, "virtual-modem: cannot open %s: %s\n", options.logFile.c_str(), std::strerror(errno));
      return 1;
    }
  }

  // The modem keeps a descriptor of the terminal side open itself: the
  // master side then never sees the hang-up of a program closing its port,
  // and the next open finds the same device with the same settings.
  int master = -1;
  int slave = -1;
  char device[256] = {};
  termios raw{};
  cfmakeraw(&raw);
  raw.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&raw, B2400);
  cfsetospeed(&raw, B2400);
  if (::openpty(&master, &slave, device, &raw, nullptr) != 0) {
    std::fprintf(stderr, "virtual-modem: openpty: %s\n", std::strerror(errno));
    return 1;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);

  std::string link;
  if (!MakeLink(folder, options.port, device, link)) return 1;

  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  sigdelset(&waitMask, SIGHUP);
  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Modem modem(master, log);
  modem.Say("COM" + std::to_string(options.port) + " is " + link + " -> " + device + "; on-hook: lamp OFF");

  using Clock = std::chrono::steady_clock;
  const bool timed = options.onceForSeconds > 0;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.onceForSeconds));
  int result = 0;
  while (!stopSignal) {
    timespec wait{};
    timespec* waitFor = nullptr;
    if (timed) {
      auto left = end - Clock::now();
      if (left <= Clock::duration::zero()) break;
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      wait.tv_sec = static_cast<time_t>(ns / 1000000000);
      wait.tv_nsec = static_cast<long>(ns % 1000000000);
      waitFor = &wait;
    }
    pollfd p{master, POLLIN, 0};
    int ready = ::ppoll(&p, 1, waitFor, &waitMask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "virtual-modem: poll: %s\n", std::strerror(errno));
      result = 1;
      break;
    }
    if (ready == 0) continue;
    char buffer[512];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      modem.Feed(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EIO) {
      // No terminal side open (cannot happen while this process holds one);
      // wait for the next open instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      std::fprintf(stderr, "virtual-modem: read: %s\n", std::strerror(errno));
      result = 1;
      break;
    }
  }

  RemoveLink(link, device);
  modem.Say(stopSignal ? std::string("stopped by signal ") + std::to_string(stopSignal) : std::string("stopped"));
  ::close(slave);
  ::close(master);
  if (log) std::fclose(log);
  return result;
}
