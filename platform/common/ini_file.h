#pragma once
// The text of INI (profile) files in the format of the Windows profile
// functions: finding and changing a value in a file's bytes, with no I/O.
// The files themselves are read and replaced by each backend
// (platform/posix/ini_files.h).
//
// The format as this code reads it:
// - Text is raw bytes (code page 1251), except in a file that starts with the
//   UTF-16LE mark (FF FE): that file is UTF-16LE text, read one code unit per
//   character of code page 1251 (a unit the code page lacks reads as "?") and
//   written back as UTF-16LE, every byte outside the changed line kept. A
//   UTF-8 or UTF-16BE mark is no mark: its bytes are part of the first line.
//   CRLF, LF and a lone CR all end a line; a last line without a line end is
//   a line too.
// - Blanks are space, tab and vertical tab.
// - A line whose first non-blank character is "[" is a section header; the
//   name is the text between the "[" and the first "]" (without one, the end
//   of the line), without surrounding blanks. Text after the "]" is ignored.
// - A line whose first non-blank character is ";" is a comment.
// - Any other line holding "=" is a key line: the key is the text before the
//   first "=", the value the text after it, both without surrounding blanks.
//   Lines without "=" are kept but are no keys.
// - Section and key names compare case-insensitively (ASCII letters only).
//   An empty name is an ordinary name ("[]" is the section "", "=x" the key
//   ""). Lines before the first section header belong to no section.
// - The first section of a name is the section; later sections of the same
//   name are kept but never read or written. Within it the first line of a
//   key wins.
// - A read value loses one pair of matching outer quotes ('...' or "...").

#include <optional>
#include <string>
#include <string_view>

namespace platform::ini {

// ---- on the text of a file -------------------------------------------------

// The value of key in section, or nothing when the section or key is missing.
std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key);

// The content with key in section set to value (null: the key removed).
// Every other byte stays as it is. An existing key line is rewritten in
// place, keeping the key's spelling from the file; a new key goes after the
// last key line of its section (or right after the header); a new section
// goes at the end. Written lines end in CRLF and hold the value as given, cut
// before its first CR or LF (a value cannot span lines). Removing drops every
// line of the key in the section and keeps the header; removing from a
// missing section or key changes nothing. A section name holding "]", CR or
// LF, or a key holding "=", CR or LF or starting with ";" or "[", cannot be
// stored (it would not read back): the content comes back unchanged. Content
// with the UTF-16LE mark gets its changed line in UTF-16LE.
std::string UpdateContent(std::string_view content, std::string_view section, std::string_view key,
                          const std::string* value);

// The leading decimal number after optional blanks and an optional sign:
// "12abc" 12, "abc" 0, "-3" -3. Beyond 32 bits the number wraps around
// modulo 2^32, as the element model's integer conversion does.
int ParseProfileInt(std::string_view text);

// A value as a C buffer of bufferSize bytes holds it: cut before its first
// NUL byte and to at most bufferSize - 1 characters.
std::string CutToBuffer(std::string_view text, std::size_t bufferSize);

}  // namespace platform::ini
