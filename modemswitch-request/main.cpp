// modemswitch-request: the entry. The arguments reach the tool as UTF-8 on
// both systems (on Windows from the wide command line, so that any folder
// name survives).

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "modemswitch-request/request_tool.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32_text.h"

int main() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv != nullptr && i < count; ++i) args.push_back(platform::win32::Narrow(argv[i], platform::win32::kUtf8CodePage));
  if (argv != nullptr) LocalFree(argv);
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
  try {
    std::unique_ptr<request_tool::RequestSystem> system = request_tool::MakeSystem();
    return request_tool::Run(args, *system);
  } catch (const std::bad_alloc&) {
    std::fputs("modemswitch-request: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fputs(("modemswitch-request: unexpected error: " + std::string(e.what()) + "\n").c_str(), stderr);
  } catch (...) {
    // Nothing the tool throws itself; a fault of a library it calls.
    std::fputs("modemswitch-request: unexpected error (an exception of unknown type)\n", stderr);
  }
  return request_tool::kInternalError;
}
