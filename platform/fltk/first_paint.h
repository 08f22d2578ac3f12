#pragma once
// A start-up probe for measuring how soon a program shows its first window.
// Inert unless the environment variable MODEMSWITCH_FIRST_PAINT_FILE names a
// file: then the first top-level window to put its drawing on the display
// writes one line there,
//
//   <ms since the process started> <CLOCK_MONOTONIC at that moment, in ms>
//
// The first figure counts from the kernel's start time of the process
// (/proc/self/stat, in clock ticks, so it is exact to a tick only); the second
// lets a launcher that noted the clock before starting the process measure
// the whole start, exec and dynamic linking included, to the microsecond.

#include <optional>
#include <string_view>

namespace platform::fltk {

// Call after a top-level window has flushed its drawing. Only the first call
// of the process does anything.
void NoteWindowPainted();

// The start time field (the 22nd) of a /proc/<pid>/stat line, in clock ticks
// since boot; none when the line is malformed. The command name in brackets
// may itself hold blanks and brackets.
std::optional<unsigned long long> StartTicksOfStatLine(std::string_view line);

}  // namespace platform::fltk
