#include "modemswitchd/windows_service.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <vector>

#include "modemswitchd/exit_codes.h"
#include "modemswitchd/service_folder.h"
#include "modemswitchd/system.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_lamp_state.h"
#include "platform/win32/win32_profiles.h"
#include "platform/win32/win32_status.h"
#include "platform/win32/win32_text.h"

namespace modemswitchd {

namespace {

using platform::win32::FromUtf8;
using platform::win32::ToUtf8;

// How long the service manager is told to wait for a start or a stop, and
// how long --install-service and --remove-service wait for one.
constexpr DWORD kWaitHintMs = 15000;
constexpr ULONGLONG kPatienceMs = 30000;

// One argument of a command line as CommandLineToArgvW reads it back: in
// quotes, a backslash before a quote (a folder's final one) doubled.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::wstring ExePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// A service manager's handle, closed at the end of the scope.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : h_(h) {}
  ~ScHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

int NotAdministrator(const DaemonLog& log) {
  log.Line({"Для этого нужны права администратора: запустите командную строку от имени администратора и "
            "повторите команду.",
            "This needs administrator rights: run the command prompt as administrator and give the command "
            "again."});
  return kNotAdministrator;
}

int Refused(const DaemonLog& log, const char* call, DWORD err) {
  if (err == ERROR_ACCESS_DENIED) return NotAdministrator(log);
  log.Line({"Диспетчер служб отказал ({context}: {cause}).", "The service manager refused ({context}: {cause})."},
           {{"context", call}, {"cause", log.Cause(static_cast<int>(err))}});
  return kServiceRefused;
}

// Waits until the service is no longer in the pending state `pending`;
// its last status.
SERVICE_STATUS AwaitSettled(SC_HANDLE service, DWORD pending) {
  SERVICE_STATUS status{};
  const ULONGLONG giveUp = GetTickCount64() + kPatienceMs;
  while (QueryServiceStatus(service, &status) && status.dwCurrentState == pending && GetTickCount64() < giveUp)
    Sleep(100);
  return status;
}

std::string LogPath(const std::string& folder) { return platform::win32::WithBackslash(folder) + kServiceLogName; }

// The service's log file: each line with the local time in front, in
// UTF-8 with CR LF; moved aside to ".1" when it reaches its limit.
class ServiceLogFile {
 public:
  explicit ServiceLogFile(std::string path) : path_(FromUtf8(path)) { Open(); }
  ~ServiceLogFile() { Close(); }
  ServiceLogFile(const ServiceLogFile&) = delete;
  ServiceLogFile& operator=(const ServiceLogFile&) = delete;

  void Write(const std::string& line) {
    const std::string text = platform::win32::LocalTimeNow() + " " + line + "\r\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ + text.size() > kServiceLogLimit) Rotate();
    if (handle_ == INVALID_HANDLE_VALUE || !platform::win32::WriteAll(handle_, text)) {
      // Nowhere else to say it: the debugger's output.
      OutputDebugStringW(FromUtf8("modemswitchd: " + line + "\n").c_str());
      return;
    }
    size_ += text.size();
  }

 private:
  void Open() {
    // Reading its attributes too: the size of what earlier runs wrote.
    handle_ = CreateFileW(path_.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    const bool sized = handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &size);
    size_ = sized ? static_cast<unsigned long long>(size.QuadPart) : 0;
  }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  void Rotate() {
    Close();
    MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
    Open();
  }

  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  unsigned long long size_ = 0;
  std::mutex mutex_;
};

// The run under the service manager.
struct ServiceRun {
  std::optional<std::string> folder;
  SERVICE_STATUS_HANDLE handle = nullptr;
  SERVICE_STATUS status{};
  std::mutex mutex;  // guards stop and stopAsked
  platform::win32::StopEvent* stop = nullptr;
  bool stopAsked = false;
  int exitCode = kEnded;
  bool active = false;
};
ServiceRun run;

void Report(DWORD state, int exitCode = kEnded) {
  run.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  run.status.dwCurrentState = state;
  run.status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  // A code other than 0 is a failure, after which the manager restarts
  // the service.
  run.status.dwWin32ExitCode = exitCode == kEnded ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  run.status.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
  run.status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? kWaitHintMs : 0;
  if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING)
    ++run.status.dwCheckPoint;
  else
    run.status.dwCheckPoint = 0;
  if (run.handle) SetServiceStatus(run.handle, &run.status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
      Report(SERVICE_STOP_PENDING);
      std::lock_guard<std::mutex> lock(run.mutex);
      run.stopAsked = true;
      if (run.stop) run.stop->Request(platform::win32::StopEvent::Cause::ServiceStop);
      return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  run.handle = RegisterServiceCtrlHandlerExW(kServiceName, &Control, nullptr);
  if (!run.handle) return;
  Report(SERVICE_START_PENDING);
  const std::string folder = run.folder ? *run.folder : platform::win32::ExeFolder();
  ServiceLogFile file(LogPath(folder));
  const DaemonLog log(RussianLog(), [&file](const std::string& line) { file.Write(line); });
  run.exitCode = ServeFolder(run.folder, log);
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.stop = nullptr;
  }
  Report(SERVICE_STOPPED, run.exitCode);
}

// The display name and description in the user's language.
std::wstring DisplayName(const DaemonLog& log) {
  return FromUtf8(log.Say({"Модем-выключатель (служба без окна)", "Modem Switch (service without a window)"}));
}

}  // namespace

bool RunningAsService() { return run.active; }

void ServiceRunning(platform::win32::StopEvent& stop) {
  if (!run.active) return;
  {
    std::lock_guard<std::mutex> lock(run.mutex);
    run.stop = &stop;
    if (run.stopAsked) stop.Request(platform::win32::StopEvent::Cause::ServiceStop);
  }
  Report(SERVICE_RUNNING);
}

int RunUnderServiceManager(const CommandLine& line, const DaemonLog& log) {
  run.folder = line.folder;
  run.active = true;
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), &ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD err = GetLastError();
    run.active = false;
    if (err == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      log.Line({"--service — только для диспетчера служб; в консоли запускайте modemswitchd.exe без него.",
                "--service is for the service manager only; in a console, run modemswitchd.exe without it."});
      return kBadArguments;
    }
    return Refused(log, "StartServiceCtrlDispatcherW", err);
  }
  return run.exitCode;
}

int InstallService(const CommandLine& line, const DaemonLog& log) {
  const std::optional<std::string> folder = ChooseFolder(line.folder, log);
  if (!folder) return kNoFolder;
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (!manager) return Refused(log, "OpenSCManagerW", GetLastError());
  // The folder without its final backslash, except for a drive's root.
  std::wstring where = FromUtf8(*folder);
  if (where.size() > 3 && where.back() == L'\\') where.pop_back();
  const std::wstring command = Quoted(ExePath()) + L" --service --folder " + Quoted(where);
  const ScHandle service(CreateServiceW(manager.get(), kServiceName, DisplayName(log).c_str(),
                                        SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_STATUS,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                        command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    const DWORD err = GetLastError();
    if (err == ERROR_SERVICE_EXISTS || err == ERROR_DUPLICATE_SERVICE_NAME) {
      log.Line({"Служба modemswitchd уже установлена; ничего не изменено. Чтобы задать ей другую папку, сначала "
                "удалите её: modemswitchd.exe --remove-service",
                "The service modemswitchd is installed already; nothing was changed. To give it another folder, "
                "remove it first: modemswitchd.exe --remove-service"});
      return kServiceRefused;
    }
    return Refused(log, "CreateServiceW", err);
  }
  std::wstring description = FromUtf8(
      log.Say({"Включает и выключает устройство через модем по запросам modemswitch-request.exe, без окна и без "
               "входа в систему.",
               "Switches a device through a modem at the requests of modemswitch-request.exe, without a window "
               "and with nobody logged in."}));
  SERVICE_DESCRIPTIONW text{description.data()};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
  // Restarted after a failure: at once twice, then after a minute; the
  // count begins anew after a day without one. A stop with an exit code
  // other than 0 counts as a failure too.
  SC_ACTION actions[] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;
  failure.cActions = sizeof actions / sizeof actions[0];
  failure.lpsaActions = actions;
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
  SERVICE_FAILURE_ACTIONS_FLAG onExitCode{TRUE};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onExitCode);

  const std::string logPath = LogPath(*folder);
  if (!StartServiceW(service.get(), 0, nullptr)) {
    log.Line({"Служба modemswitchd установлена (папка {folder}), но не запустилась ({cause}). Журнал: {log}",
              "The service modemswitchd is installed (folder {folder}), but did not start ({cause}). The log: {log}"},
             {{"folder", *folder}, {"cause", log.Cause(static_cast<int>(GetLastError()))}, {"log", logPath}});
    return kServiceRefused;
  }
  const SERVICE_STATUS status = AwaitSettled(service.get(), SERVICE_START_PENDING);
  if (status.dwCurrentState != SERVICE_RUNNING) {
    log.Line({"Служба modemswitchd установлена (папка {folder}), но сразу остановилась (код {code}). Журнал: {log}",
              "The service modemswitchd is installed (folder {folder}), but stopped at once (code {code}). The log: "
              "{log}"},
             {{"folder", *folder}, {"code", std::to_string(status.dwServiceSpecificExitCode)}, {"log", logPath}});
    return kServiceRefused;
  }
  log.Line({"Служба modemswitchd установлена и запущена: папка {folder}, запуск при загрузке Windows. Журнал: "
            "{log}. Проверить: sc query modemswitchd",
            "The service modemswitchd is installed and running: folder {folder}, started when Windows starts. "
            "The log: {log}. Check: sc query modemswitchd"},
           {{"folder", *folder}, {"log", logPath}});
  return kEnded;
}

int RemoveService(const DaemonLog& log) {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Refused(log, "OpenSCManagerW", GetLastError());
  const ScHandle service(OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    const DWORD err = GetLastError();
    if (err == ERROR_SERVICE_DOES_NOT_EXIST) {
      log.Line({"Служба modemswitchd не установлена; удалять нечего.",
                "The service modemswitchd is not installed; there is nothing to remove."});
      return kServiceRefused;
    }
    return Refused(log, "OpenServiceW", err);
  }
  SERVICE_STATUS status{};
  bool stopped = false;
  if (QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status) &&
        GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
      return Refused(log, "ControlService", GetLastError());
    status = AwaitSettled(service.get(), SERVICE_STOP_PENDING);
    stopped = true;
  }
  if (!DeleteService(service.get())) {
    const DWORD err = GetLastError();
    if (err == ERROR_SERVICE_MARKED_FOR_DELETE) {
      log.Line({"Служба modemswitchd уже удаляется: она исчезнет, как только остановится.",
                "The service modemswitchd is being removed already: it goes as soon as it has stopped."});
      return kServiceRefused;
    }
    return Refused(log, "DeleteService", err);
  }
  if (stopped && status.dwCurrentState != SERVICE_STOPPED) {
    log.Line({"Служба modemswitchd удалена, но ещё не остановилась: она исчезнет, как только остановится.",
              "The service modemswitchd is removed, but has not stopped yet: it goes as soon as it has stopped."});
    return kEnded;
  }
  log.Line(stopped ? platform::Text{"Служба modemswitchd остановлена и удалена.",
                                    "The service modemswitchd was stopped and removed."}
                   : platform::Text{"Служба modemswitchd удалена.", "The service modemswitchd was removed."});
  return kEnded;
}

}  // namespace modemswitchd
