#pragma once
// The lamp state file: how modemswitch tells other programs (the request
// tool, the MQTT bridge, a script) whether its lamp is on and whether it
// runs at all. This header is the text part, the same on every system; each
// backend reads and writes the file (platform/posix/lamp_state_file.h,
// platform/win32/win32_lamp_state.h).
//
// The file is "lamp-state.txt" in modemswitch's files folder, the folder of
// "com i dlit.ini" and "vr.ini". It holds two ASCII lines, a third line naming
// the program that writes it, and a fourth line while the window's status
// line shows an error, each ending in LF on Linux and CR LF on Windows:
//
//     lamp=on                           or  lamp=off
//     since=2026-12-16T18:30:05+03:00
//     program=modemswitch               or  program=modemswitchd
//     error=COM-порт указан неверно. Нажмите "Сброс" и введите другой порт.
//
// "lamp" is what the window's lamp shows; "since" is when it last changed,
// in local time with its offset from UTC (ISO 8601). "program" names the
// program that writes the file: the window program modemswitch, or the
// service without a window, modemswitchd (Linux only; a file without the
// line was written by modemswitch). Only one program runs on one files
// folder: the second one finds the file held, reads this line to say who
// holds the folder, and ends without writing anything. "error" is the text
// of the status line, in UTF-8 on every system (the window holds it in code
// page 1251; the writer converts it, so Linux and Windows write the same
// bytes for the same text); line ends inside it become spaces. There is no
// error line while the status line is empty. The error stays as long as the
// window shows it: from the port error to "Сброс" or the next start (a
// switching after a port error without "Сброс" lights the lamp without
// reaching the modem, so it does not clear the error). The service
// modemswitchd presses "Сброс" itself right after a port error; its error
// line stays until a switching succeeds.
//
// A reader accepts either line end, ignores blank lines, unknown keys and
// spaces around keys and values, and refuses a text without a valid "lamp"
// line. An empty file reads as off: modemswitch has created it and not yet
// written. A reader that knows only "lamp" and "since" reads the file as
// before.
//
// It is written at start (off), at every change of the lamp (a click, a
// request through vr.ini, the end of a timed pulse), on a port error and on
// "Сброс" (the same state again; "since" moves only when the state changes),
// and at a normal exit (off).
//
// While modemswitch runs it holds the file open and updates it in place, so
// a reader can tell "running, lamp off" from "not running":
//   - Linux: modemswitch holds an open file description write lock on the
//     whole file (fcntl F_OFD_SETLK, F_WRLCK) for its whole life. A reader
//     opens it read-only and only asks, with fcntl F_OFD_GETLK for a read
//     lock over the whole file: an answer other than F_UNLCK means running.
//     The reader takes nothing, so it can never make modemswitch's start
//     fail. (flock() does not see these locks: a reader must not use it.)
//   - Windows: modemswitch keeps it open for reading and writing and shares
//     it for reading only, so a reader's CreateFileW(GENERIC_READ,
//     FILE_SHARE_READ) fails with ERROR_SHARING_VIOLATION while it runs.
//     For the moment that a reader has it open, modemswitch's own open fails
//     in turn; modemswitch tries again for a few seconds before it gives up.
// A missing file means not running. When modemswitch is not running, the
// content is only the last state it knew. A crash releases the hold by
// itself.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

constexpr const char* kLampStateFileName = "lamp-state.txt";

struct LampState {
  bool running = false;
  bool on = false;
  std::string since;  // as written; "" when the file has no since line
  std::string program;  // as written; "" when the file has no program line
  std::string error;    // the status line's error in UTF-8; "" when there is none
};

// The file's text: "lamp=on\nsince=...\n" (CR LF line ends when crlf),
// then "program=...\n" when program is not empty and "error=...\n" when
// error is not empty.
std::string FormatLampState(bool on, std::string_view since, bool crlf, std::string_view program = {},
                            std::string_view error = {});

// The state in a file's text, or nothing when the text has no valid lamp
// line (lamp=on or lamp=off; with more than one, the last counts). running
// stays false: only the hold on the file tells that.
std::optional<LampState> ParseLampState(std::string_view text);

// A local time and its offset from UTC in seconds east, as the since value:
// "2026-12-16T18:30:05+03:00" (the offset's seconds, if any, are dropped).
std::string FormatLocalTime(int year, int month, int day, int hour, int minute, int second,
                            long utcOffsetSeconds);

}  // namespace platform
