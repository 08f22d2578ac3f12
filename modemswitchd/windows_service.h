#pragma once
// modemswitchd.exe as a Windows service: its installation (start type
// automatic, restarted by the service manager after a failure, the files
// folder fixed in its command line), its removal, and its run under the
// service manager, where the manager's stop is the planned stop and the log
// goes to modemswitchd.log in the files folder, kept to a bounded size.

#include <string>

#include "modemswitchd/command_line.h"
#include "modemswitchd/daemon_log.h"
#include "platform/win32/win32_stop_event.h"

namespace modemswitchd {

// The service's name; its display name is in the user's language.
constexpr const wchar_t* kServiceName = L"modemswitchd";
// The service's log, in its files folder; at this size it is moved to
// modemswitchd.log.1 (one older log is kept) and begun anew.
constexpr const char* kServiceLogName = "modemswitchd.log";
constexpr unsigned long long kServiceLogLimit = 1024 * 1024;

// --install-service [--folder DIR]: registers the service on the folder
// (the programs' own by default) and starts it. Returns the exit code.
int InstallService(const CommandLine& line, const DaemonLog& log);
// --remove-service: stops the service when it runs, and removes it.
int RemoveService(const DaemonLog& log);
// --service: the run the service manager starts; returns when it stops.
int RunUnderServiceManager(const CommandLine& line, const DaemonLog& log);

// For the run on the folder (service_win32.cpp): whether this process is
// the service, and the moment its scheme runs, from which the manager's
// stop sets stop.
bool RunningAsService();
void ServiceRunning(platform::win32::StopEvent& stop);

}  // namespace modemswitchd
