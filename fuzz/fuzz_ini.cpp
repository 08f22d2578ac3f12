// Fuzzes the portable INI code: random file content with a section, a key and
// a value to set or delete, in memory (FindValue, UpdateContent) and on a real
// file (ReadString, ReadInt, WriteString).
//
// Input: flags byte, section length byte, key length byte, value length (two
// bytes, little-endian), then the section, the key and the value, and the
// rest is the file content. Flags: bit 0 deletes instead of setting, bits 1-3
// pick the ReadString buffer size, bit 4 also writes to a missing file, bit 5
// puts the UTF-16LE mark before the content (the rest is then its code units,
// little-endian).
//
// Properties checked:
// - names that cannot be stored leave the content unchanged;
// - after a write the key reads back as the value written (cut at its first
//   line end, without surrounding blanks and one pair of outer quotes, as
//   reads go); after a removal it reads as missing;
// - every other key of every section reads the same before and after;
// - byte level: removing the key from the written content gives what
//   removing it from the original gives, except that a key that was missing
//   may leave behind the line end added to an unterminated last line and the
//   header of a section that was new; writing and removing are idempotent;
// - the file functions do what the text functions say, leave no temporary
//   file behind and create no file for a removal from a missing file;
// - a UTF-16LE file reads and changes as its code page 1251 text does (for
//   names without "?", which a character outside the code page reads as),
//   stays UTF-16LE, and keeps its bytes: a write changes one line or inserts
//   whole units, a removal only takes units out.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp1251.h"
#include "core/value.h"
#include "fuzz/fuzz_check.h"
#include "platform/posix/ini_files.h"

namespace ini = platform::ini;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool EndsWithLineEnd(const std::string& s) { return !s.empty() && (s.back() == '\r' || s.back() == '\n'); }

bool IsUtf16(const std::string& s) { return s.size() >= 2 && s[0] == '\xFF' && s[1] == '\xFE'; }

// The text of a content: a UTF-16LE file's units in code page 1251 ("?" for a
// unit outside it), any other content as it is.
std::string Text(const std::string& content) {
  if (!IsUtf16(content)) return content;
  std::string text;
  for (std::size_t i = 2; i + 1 < content.size(); i += 2) {
    const int b = core::UnicodeToCp1251(static_cast<unsigned char>(content[i]) |
                                        (static_cast<unsigned char>(content[i + 1]) << 8));
    text += b < 0 ? '?' : static_cast<char>(b);
  }
  return text;
}

// The value a read gives back after value was written.
std::string AsRead(const std::string& value) {
  std::string_view v = value;
  v = v.substr(0, v.find_first_of("\r\n"));
  v = Trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool Storable(std::string_view section, std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  if (section.find_first_of("]\r\n") != std::string_view::npos) return false;
  if (key.find_first_of("=\r\n") != std::string_view::npos) return false;
  return key.empty() || (key.front() != ';' && key.front() != '[');
}

// Every (section, key) pair a line of content names: each key with the
// section it stands under, and each key with every section named in extra.
// A superset of the readable pairs is all the comparison needs.
void CollectPairs(const std::string& content, std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string section;
  bool inSection = false;
  std::size_t pos = 0;
  while (pos < content.size() && pairs.size() < 512) {
    std::size_t end = content.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = content.size();
    std::string_view line = Trim(std::string_view(content).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      section = std::string(Trim(line.substr(1, std::min(line.find(']'), line.size()) - 1)));
      inSection = true;
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !inSection) continue;
    pairs.emplace_back(section, std::string(Trim(line.substr(0, eq))));
  }
}

std::string BufferCut(const std::string& text, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  std::string r = text.substr(0, bufferSize - 1);
  return r.substr(0, r.find('\0'));
}

// ReadInt's number: leading blanks skipped, then what TextToInteger reads.
std::int32_t ExpectedInt(const std::optional<std::string>& v, int def) {
  if (!v) return def;
  std::string_view s = *v;
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return core::TextToInteger(std::string(s));
}

std::string Folder() {
  static const std::string folder = [] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/fuzz-ini-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl + "/";
  }();
  return folder;
}

const std::string kFileName = "com i dlit.ini";

// The names in the folder (a write must leave no temporary file).
std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  DIR* d = opendir(Folder().c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

bool WriteRaw(const std::string& path, const std::string& content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && ok;
}

std::optional<std::string> ReadRaw(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string s;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

void Cleanup() {
  for (const std::string& n : FolderEntries()) unlink((Folder() + n).c_str());
  rmdir(Folder().c_str());
}

// A UTF-16LE content against its code page text, and its bytes kept.
void CheckUtf16(const std::string& content, const std::string& out, const std::string& section,
                const std::string& key, const std::string* op) {
  FUZZ_CHECK(IsUtf16(out));
  FUZZ_CHECK((out.size() - content.size()) % 2 == 0);
  if (content.size() % 2 == 1) FUZZ_CHECK(out.back() == content.back());  // an odd last byte stays last
  const std::string text = Text(content);
  if (section.find('?') == std::string::npos && key.find('?') == std::string::npos) {
    FUZZ_CHECK(ini::FindValue(content, section, key) == ini::FindValue(text, section, key));
    FUZZ_CHECK(Text(out) == ini::UpdateContent(text, section, key, op));
  }
  // The bytes the change leaves: a common head and tail; in between a write
  // replaces units of one line, and a removal keeps the rest in order.
  std::size_t head = 0;
  while (head < content.size() && head < out.size() && content[head] == out[head]) ++head;
  head &= ~std::size_t{1};
  std::size_t tail = 0;
  while (tail < content.size() - head && tail < out.size() - head &&
         content[content.size() - 1 - tail] == out[out.size() - 1 - tail]) {
    ++tail;
  }
  if ((content.size() - tail) % 2 == 1) --tail;  // units, counted from the mark
  const std::string gone = Text("\xFF\xFE" + content.substr(head, content.size() - tail - head));
  if (op != nullptr) {
    // Old text of at most one line: a line end only at its very end.
    const std::size_t end = gone.find_first_of("\r\n");
    FUZZ_CHECK(end == std::string::npos || gone.find_first_not_of("\r\n", end) == std::string::npos);
    FUZZ_CHECK(gone.size() <= 2 + gone.find_first_of("\r\n") || end == std::string::npos);
  } else {
    // Out is content with units taken out: a subsequence of whole units.
    std::size_t j = 2;
    for (std::size_t i = 2; i + 1 < content.size() && j + 1 < out.size(); i += 2) {
      if (content[i] == out[j] && content[i + 1] == out[j + 1]) j += 2;
    }
    FUZZ_CHECK(j + 1 >= out.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder();
  std::atexit(Cleanup);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(data, size);
  const unsigned flags = in.Byte();
  const std::size_t sectionLength = in.Byte();
  const std::size_t keyLength = in.Byte();
  std::size_t valueLength = in.Byte();
  valueLength |= static_cast<std::size_t>(in.Byte()) << 8;
  const std::string section = in.Take(sectionLength);
  const std::string key = in.Take(keyLength);
  const std::string value = in.Take(valueLength);
  const std::string content = (flags & 32) ? "\xFF\xFE" + in.Rest() : in.Rest();
  const std::string text = Text(content);
  const bool remove = (flags & 1) != 0;
  static const std::size_t kBufferSizes[8] = {0, 1, 2, 3, 16, 255, 4096, 65536};
  const std::size_t bufferSize = kBufferSizes[(flags >> 1) & 7];
  const bool storable = Storable(section, key);
  const std::string* op = remove ? nullptr : &value;

  // ---- in memory
  const std::optional<std::string> before = ini::FindValue(content, section, key);
  const std::string out = ini::UpdateContent(content, section, key, op);
  if (!storable) FUZZ_CHECK(out == content);
  FUZZ_CHECK(ini::UpdateContent(out, section, key, op) == out);
  const std::string removedBefore = Text(ini::UpdateContent(content, section, key, nullptr));
  const std::string removedAfter = Text(ini::UpdateContent(out, section, key, nullptr));
  if (storable) {
    if (remove) {
      FUZZ_CHECK(!ini::FindValue(out, section, key));
      FUZZ_CHECK(out.size() <= content.size());
      if (!before) FUZZ_CHECK(out == content);
    } else {
      const std::optional<std::string> after = ini::FindValue(out, section, key);
      FUZZ_CHECK(after && *after == AsRead(value));
    }
    if (before) {
      FUZZ_CHECK(removedAfter == removedBefore);
    } else {
      FUZZ_CHECK(removedBefore == text);
      const std::string lineEnd = text.empty() || EndsWithLineEnd(text) ? "" : "\r\n";
      const std::string header = "[" + std::string(Trim(section)) + "]\r\n";
      FUZZ_CHECK(removedAfter == text || removedAfter == text + lineEnd || removedAfter == text + lineEnd + header);
    }
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  CollectPairs(text, pairs);
  CollectPairs(Text(out), pairs);
  for (std::size_t i = 0, n = pairs.size(); i < n; ++i) pairs.emplace_back(section, pairs[i].second);
  // Each pair once (names compare case-insensitively), and a bounded number
  // of them: every comparison reads the whole content twice.
  for (auto& [s, k] : pairs) {
    for (char& c : s) c = Lower(c);
    for (char& c : k) c = Lower(c);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  if (pairs.size() > 96) pairs.resize(96);
  for (const auto& [s, k] : pairs) {
    if (storable && SameName(s, section) && SameName(k, key)) continue;
    FUZZ_CHECK(ini::FindValue(content, s, k) == ini::FindValue(out, s, k));
  }

  if (IsUtf16(content)) CheckUtf16(content, out, section, key, op);

  // ---- on a file
  const std::string path = Folder() + kFileName;
  if (!WriteRaw(path, content)) std::abort();
  const std::string def("def\0ault", 8);
  FUZZ_CHECK(ini::ReadString(path, section, key, def, bufferSize) == BufferCut(before.value_or(def), bufferSize));
  FUZZ_CHECK(ini::ReadInt(path, section, key, -7) == ExpectedInt(before, -7));
  FUZZ_CHECK(ini::WriteString(path, section, key, op).ok());
  FUZZ_CHECK(ReadRaw(path) == out);
  FUZZ_CHECK(FolderEntries() == std::vector<std::string>{kFileName});
  const std::optional<std::string> now = ini::FindValue(out, section, key);
  FUZZ_CHECK(ini::ReadString(path, section, key, def, bufferSize) == BufferCut(now.value_or(def), bufferSize));
  FUZZ_CHECK(ini::ReadInt(path, section, key, 12345) == ExpectedInt(now, 12345));

  if (flags & 16) {
    unlink(path.c_str());
    FUZZ_CHECK(ini::ReadString(path, section, key, def, bufferSize) == BufferCut(def, bufferSize));
    FUZZ_CHECK(ini::ReadInt(path, section, key, 3) == 3);
    FUZZ_CHECK(ini::WriteString(path, section, key, op).ok());
    const std::string fresh = ini::UpdateContent("", section, key, op);
    if (fresh.empty()) {
      FUZZ_CHECK(FolderEntries().empty());
    } else {
      FUZZ_CHECK(ReadRaw(path) == fresh);
      FUZZ_CHECK(FolderEntries() == std::vector<std::string>{kFileName});
    }
  }
  unlink(path.c_str());
  return 0;
}
