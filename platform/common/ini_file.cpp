#include "platform/common/ini_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cp1251.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform::ini {

namespace {

// ---- the text ----------------------------------------------------------------
// The format is read on characters of either width: the bytes of a code page
// file (char) or the code units of a UTF-16LE file (char16_t), so that names
// in a UTF-16 file are matched as Windows matches them, character by
// character, and a character the code page lacks never matches a "?".

template <class C>
using View = std::basic_string_view<C>;
template <class C>
using Str = std::basic_string<C>;

// The blanks of the profile functions: space, tab and vertical tab.
template <class C>
bool IsBlank(C c) {
  return c == C(' ') || c == C('\t') || c == C('\v');
}

template <class C>
View<C> Trim(View<C> s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

template <class C>
C AsciiLower(C c) {
  return (c >= C('A') && c <= C('Z')) ? static_cast<C>(c - C('A') + C('a')) : c;
}

template <class C>
bool SameName(View<C> a, View<C> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

template <class C>
View<C> Unquote(View<C> v) {
  if (v.size() >= 2 && (v.front() == C('"') || v.front() == C('\'')) && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// One line of the content: text in [begin, end), the next line starts at next
// (end == next when the line has no line end).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

template <class C>
class LineReader {
 public:
  explicit LineReader(View<C> content) : content_(content) {}
  bool Next(Line& line) {
    if (pos_ >= content_.size()) return false;
    line.begin = pos_;
    std::size_t e = pos_;
    while (e < content_.size() && content_[e] != C('\n') && content_[e] != C('\r')) ++e;
    if (e == content_.size()) {
      line.end = line.next = content_.size();
    } else {
      line.end = e;
      line.next = e + 1;
      if (content_[e] == C('\r') && line.next < content_.size() && content_[line.next] == C('\n')) ++line.next;
    }
    pos_ = line.next;
    return true;
  }

 private:
  View<C> content_;
  std::size_t pos_ = 0;
};

enum class LineKind { Other, Section, Key };

template <class C>
struct ParsedLine {
  LineKind kind = LineKind::Other;
  View<C> name;            // section name or key, trimmed
  View<C> value;           // key lines: the value, trimmed
  std::size_t nameEnd = 0; // key lines: offset in the line just past the key's last character
};

template <class C>
ParsedLine<C> ParseLine(View<C> line) {
  ParsedLine<C> p;
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size() || line[first] == C(';')) return p;
  if (line[first] == C('[')) {
    // The name ends at the first "]", or without one at the end of the line;
    // whatever follows the "]" is ignored.
    std::size_t close = line.find(C(']'), first + 1);
    if (close == View<C>::npos) close = line.size();
    p.kind = LineKind::Section;
    p.name = Trim(line.substr(first + 1, close - first - 1));
    return p;
  }
  std::size_t eq = line.find(C('='), first);
  if (eq == View<C>::npos) return p;
  p.kind = LineKind::Key;
  std::size_t keyEnd = eq;
  while (keyEnd > first && IsBlank(line[keyEnd - 1])) --keyEnd;
  p.name = line.substr(first, keyEnd - first);
  p.nameEnd = keyEnd;
  p.value = Trim(line.substr(eq + 1));
  return p;
}

template <class C>
bool EndsWithLineEnd(View<C> s) {
  return !s.empty() && (s.back() == C('\n') || s.back() == C('\r'));
}

template <class C>
constexpr C kCrlf[] = {C('\r'), C('\n')};
template <class C>
constexpr View<C> Crlf() {
  return View<C>(kCrlf<C>, 2);
}

// ---- UTF-16 files --------------------------------------------------------------
// A file that starts with the UTF-16LE mark is UTF-16LE text. Names and values
// cross into code page 1251 one code unit per character; a unit the code page
// has no character for reads as "?". A change writes only its own units;
// every other byte of the file stays as it was.

constexpr std::size_t kMarkSize = 2;

bool IsUtf16(std::string_view content) {
  return content.size() >= kMarkSize && static_cast<unsigned char>(content[0]) == 0xFF &&
         static_cast<unsigned char>(content[1]) == 0xFE;
}

// The units after the mark; an odd last byte is no unit.
std::u16string Units(std::string_view content) {
  std::u16string units;
  units.reserve((content.size() - kMarkSize) / 2);
  for (std::size_t i = kMarkSize; i + 1 < content.size(); i += 2) {
    units += static_cast<char16_t>(static_cast<unsigned char>(content[i]) |
                                   (static_cast<unsigned char>(content[i + 1]) << 8));
  }
  return units;
}

std::u16string ToUnits(std::string_view cp1251) {
  std::u16string out;
  out.reserve(cp1251.size());
  for (char c : cp1251) out += static_cast<char16_t>(core::Cp1251ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string FromUnits(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (char16_t u : units) {
    const int byte = core::UnicodeToCp1251(u);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

std::string UnitBytes(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// ---- changes -------------------------------------------------------------------

// One change of the text: [begin, end) becomes text.
template <class C>
struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  Str<C> text;
};

// The changes in order, none overlapping, applied to the bytes of a file:
// offsets count bytes, or for a UTF-16 file units after the mark.
template <class C>
std::string Apply(std::string_view content, const std::vector<Edit<C>>& edits) {
  auto at = [](std::size_t offset) { return sizeof(C) == 1 ? offset : kMarkSize + 2 * offset; };
  std::string out;
  out.reserve(content.size() + 64);
  std::size_t pos = 0;
  for (const Edit<C>& e : edits) {
    out.append(content.substr(pos, at(e.begin) - pos));
    if constexpr (sizeof(C) == 1) {
      out.append(e.text);
    } else {
      out.append(UnitBytes(e.text));
    }
    pos = at(e.end);
  }
  out.append(content.substr(pos));
  return out;
}

// ---- files -------------------------------------------------------------------

enum class FileKind { Missing, Regular, Unusable };

struct FileState {
  FileKind kind = FileKind::Missing;
  Status error;        // why the file is unusable
  std::string content;
  std::string target;  // the file to replace (symbolic links resolved)
#ifndef _WIN32
  struct stat info {};
#endif
};

#ifdef _WIN32

Status Win32Error(const std::string& context, DWORD err) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string words = n && text ? std::string(text, n) : "error " + std::to_string(err);
  if (text) LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return Status::Error(Status::Source::Windows, static_cast<int>(err), context, words);
}

FileState Load(const std::string& path, bool resolve) {
  FileState st;
  st.target = path;
  if (resolve) {
    // The file replacement functions want full paths.
    char full[MAX_PATH * 2];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) {
      st.kind = FileKind::Unusable;
      st.error = Win32Error("full path of " + path, n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
      return st;
    }
    st.target.assign(full, n);
  }
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    st.kind = (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? FileKind::Missing
                                                                           : FileKind::Unusable;
    st.error = Win32Error("open " + path, err);
    return st;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    st.kind = FileKind::Unusable;
    st.error = Win32Error("open " + path, ERROR_INVALID_FUNCTION);
    return st;
  }
  char buf[65536];
  DWORD got = 0;
  for (;;) {
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      st.kind = FileKind::Unusable;
      st.error = Win32Error("read " + path, GetLastError());
      CloseHandle(h);
      return st;
    }
    if (got == 0) break;
    st.content.append(buf, got);
  }
  CloseHandle(h);
  st.kind = FileKind::Regular;
  return st;
}

bool WriteAllTo(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD done = 0;
    if (!::WriteFile(h, data.data(), chunk, &done, nullptr) || done == 0) return false;
    data.remove_prefix(done);
  }
  return true;
}

Status WriteInPlace(const FileState& st, std::string_view data) {
  HANDLE h = CreateFileA(st.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Win32Error("open " + st.target, GetLastError());
  Status result;
  if (!(WriteAllTo(h, data) && SetEndOfFile(h) && FlushFileBuffers(h)))
    result = Win32Error("write " + st.target, GetLastError());
  CloseHandle(h);
  return result;
}

Status Store(const FileState& st, std::string_view data) {
  static std::atomic<unsigned> counter{0};
  std::string folder;
  std::size_t slash = st.target.find_last_of("\\/:");
  if (slash != std::string::npos) folder = st.target.substr(0, slash + 1);
  std::string temp;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD err = 0;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + ".ini-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && (err = GetLastError()) != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    if (st.kind == FileKind::Regular) return WriteInPlace(st, data);
    return Win32Error("create " + temp, err);
  }
  Status result;
  if (!(WriteAllTo(h, data) && FlushFileBuffers(h))) result = Win32Error("write " + temp, GetLastError());
  CloseHandle(h);
  if (result.ok()) {
    // ReplaceFileA keeps the old file's attributes and security.
    const bool moved = st.kind == FileKind::Regular
                           ? ReplaceFileA(st.target.c_str(), temp.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                           : MoveFileExA(temp.c_str(), st.target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (moved) return Status::Ok();
    result = Win32Error("replace " + st.target, GetLastError());
  }
  DeleteFileA(temp.c_str());
  if (result.ok() || st.kind != FileKind::Regular) return result;
  return WriteInPlace(st, data);
}

#else  // POSIX

// The one place where an errno becomes a Status.
Status PosixError(const std::string& context, int err) {
  if (err == 0) err = EIO;  // a failure that set no errno
  return Status::Error(Status::Source::Errno, err, context, std::strerror(err));
}

bool ReadAll(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// The file's content and what a write needs to know about it. With resolve,
// a symbolic link is followed to the file it names, which a write replaces.
FileState Load(const std::string& path, bool resolve) {
  FileState st;
  st.target = path;
  auto unusable = [&](const std::string& what, int err) {
    st.kind = FileKind::Unusable;
    st.error = PosixError(what + " " + path, err);
    return st;
  };
  if (resolve) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      // A dangling or looping link is left alone.
      if (real == nullptr) return unusable("resolve", errno);
      st.target = real;
      std::free(real);
    }
  }
  // Non-blocking, so that a named pipe at the path cannot hang the open.
  int fd = ::open(st.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err != ENOENT && err != ENOTDIR) return unusable("open", err);
    st.kind = FileKind::Missing;
    st.error = PosixError("open " + path, err);
    return st;
  }
  if (::fstat(fd, &st.info) != 0) {
    const int err = errno;
    ::close(fd);
    return unusable("stat", err);
  }
  if (!S_ISREG(st.info.st_mode)) {
    ::close(fd);
    return unusable("open", S_ISDIR(st.info.st_mode) ? EISDIR : EINVAL);
  }
  if (st.info.st_size > 0) st.content.reserve(static_cast<std::size_t>(st.info.st_size));
  const bool ok = ReadAll(fd, st.content);
  const int err = errno;
  ::close(fd);
  if (!ok) return unusable("read", err);
  st.kind = FileKind::Regular;
  return st;
}

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// For a folder that takes no new file: rewrite the file itself. Room for the
// longer content is reserved first, so that a full disk stops the write
// before any byte of the old content is overwritten.
Status WriteInPlace(const FileState& st, std::string_view data) {
  int fd = ::open(st.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return PosixError("open " + st.target, errno);
  Status result;
  struct stat now {};
  const off_t size = static_cast<off_t>(data.size());
  if (::fstat(fd, &now) != 0) {
    result = PosixError("stat " + st.target, errno);
  } else if (!S_ISREG(now.st_mode)) {
    result = PosixError("open " + st.target, EINVAL);
  } else {
    if (size > now.st_size) {
      int err = ::posix_fallocate(fd, now.st_size, size - now.st_size);
      if (err != 0 && err != EINVAL && err != EOPNOTSUPP) result = PosixError("allocate " + st.target, err);
    }
    if (result.ok() && !WriteAllAt(fd, data, 0)) result = PosixError("write " + st.target, errno);
    if (result.ok() && ::ftruncate(fd, size) != 0) result = PosixError("truncate " + st.target, errno);
    if (result.ok() && ::fsync(fd) != 0) result = PosixError("fsync " + st.target, errno);
  }
  ::close(fd);
  return result;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status Store(const FileState& st, std::string_view data) {
  // A file this process may not write stays as it is, even where the folder
  // would let a new file be renamed over it.
  if (st.kind == FileKind::Regular && ::faccessat(AT_FDCWD, st.target.c_str(), W_OK, AT_EACCESS) != 0)
    return PosixError("write " + st.target, errno);
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(st.target);
  std::string temp;
  int fd = -1;
  int err = 0;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder + ".ini-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    // Created with the usual 0666 less the umask, like any new file.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && (err = errno) != EEXIST) break;
  }
  if (fd < 0) {
    if (st.kind == FileKind::Regular) return WriteInPlace(st, data);
    return PosixError("create " + temp, err);
  }
  Status result;
  if (!WriteAllAt(fd, data, 0)) result = PosixError("write " + temp, errno);
  if (result.ok() && st.kind == FileKind::Regular) {
    // The replacement keeps the old file's permission bits and, where this
    // process may, its owner.
    if (::fchmod(fd, st.info.st_mode & 07777) != 0) result = PosixError("chmod " + temp, errno);
    if (result.ok() && (st.info.st_uid != ::geteuid() || st.info.st_gid != ::getegid())) {
      if (::fchown(fd, st.info.st_uid, st.info.st_gid) == 0) {
        (void)::fchmod(fd, st.info.st_mode & 07777);  // chown may clear set-id bits
      }
    }
  }
  if (result.ok() && ::fsync(fd) != 0) result = PosixError("fsync " + temp, errno);
  if (::close(fd) != 0 && result.ok()) result = PosixError("close " + temp, errno);
  if (!result.ok()) {
    ::unlink(temp.c_str());
    return result;
  }
  if (::rename(temp.c_str(), st.target.c_str()) == 0) {
    SyncFolder(folder);
    return Status::Ok();
  }
  result = PosixError("rename " + temp + " to " + st.target, errno);
  ::unlink(temp.c_str());
  // A folder that lets this process create files but not replace this one
  // (a sticky folder, a file owned by someone else): rewrite it in place.
  if (st.kind == FileKind::Regular) return WriteInPlace(st, data);
  return result;
}

#endif

std::string BufferCut(std::string_view text, std::size_t bufferSize) {
  if (bufferSize == 0) return std::string();
  std::size_t n = std::min(text.size(), bufferSize - 1);
  std::size_t nul = text.substr(0, n).find('\0');
  if (nul != std::string_view::npos) n = nul;
  return std::string(text.substr(0, n));
}

}  // namespace

// ---- on the text of a file -------------------------------------------------

namespace {

template <class C>
std::optional<Str<C>> FindInText(View<C> content, View<C> section, View<C> key) {
  section = Trim(section);
  key = Trim(key);
  LineReader<C> reader(content);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    ParsedLine<C> p = ParseLine(content.substr(line.begin, line.end - line.begin));
    if (p.kind == LineKind::Section) {
      if (inSection) return std::nullopt;  // only the first section of the name counts
      inSection = SameName(p.name, section);
    } else if (p.kind == LineKind::Key && inSection && SameName(p.name, key)) {
      return Str<C>(Unquote(p.value));
    }
  }
  return std::nullopt;
}

// The changes that set key in section to value (null: remove it) in the text.
template <class C>
std::vector<Edit<C>> PlanUpdate(View<C> content, View<C> section, View<C> key, const Str<C>* value) {
  const View<C> lineEnds = Crlf<C>();
  section = Trim(section);
  key = Trim(key);
  if (section.find(C(']')) != View<C>::npos || section.find_first_of(lineEnds) != View<C>::npos ||
      key.find(C('=')) != View<C>::npos || key.find_first_of(lineEnds) != View<C>::npos ||
      (!key.empty() && (key.front() == C(';') || key.front() == C('[')))) {
    return {};
  }
  View<C> newValue;
  if (value != nullptr) {
    newValue = *value;
    newValue = newValue.substr(0, newValue.find_first_of(lineEnds));
  }

  bool found = false;           // the section's header was seen
  std::size_t insertAt = 0;     // just after the header or the section's last key line
  std::vector<Line> keyLines;   // the lines of key in the section
  std::vector<std::size_t> keyNameEnds;
  {
    LineReader<C> reader(content);
    Line line;
    bool inSection = false;
    while (reader.Next(line)) {
      ParsedLine<C> p = ParseLine(content.substr(line.begin, line.end - line.begin));
      if (p.kind == LineKind::Section) {
        if (inSection) break;
        if (SameName(p.name, section)) {
          inSection = found = true;
          insertAt = line.next;
        }
      } else if (p.kind == LineKind::Key && inSection) {
        insertAt = line.next;
        if (SameName(p.name, key)) {
          keyLines.push_back(line);
          keyNameEnds.push_back(line.begin + p.nameEnd);
        }
      }
    }
  }

  std::vector<Edit<C>> edits;
  if (value == nullptr) {
    for (const Line& l : keyLines) edits.push_back({l.begin, l.next, Str<C>()});
    return edits;
  }

  // "=value" and the line end, after the key as the file spells it or as given.
  Str<C> assignment(1, C('='));
  assignment.append(newValue).append(lineEnds);
  if (!found) {
    Str<C> text;
    if (!content.empty() && !EndsWithLineEnd(content)) text.append(lineEnds);
    text.append(1, C('[')).append(section).append(1, C(']')).append(lineEnds);
    text.append(key).append(assignment);
    edits.push_back({content.size(), content.size(), std::move(text)});
  } else if (!keyLines.empty()) {
    // Rewrite the first line of the key, keeping its indentation and spelling.
    edits.push_back({keyNameEnds.front(), keyLines.front().next, std::move(assignment)});
  } else {
    Str<C> text;
    if (insertAt > 0 && !EndsWithLineEnd(content.substr(0, insertAt))) text.append(lineEnds);
    text.append(key).append(assignment);
    edits.push_back({insertAt, insertAt, std::move(text)});
  }
  return edits;
}

}  // namespace

std::optional<std::string> FindValue(std::string_view content, std::string_view section,
                                     std::string_view key) {
  if (!IsUtf16(content)) return FindInText<char>(content, section, key);
  const std::u16string units = Units(content);
  const std::optional<std::u16string> v =
      FindInText<char16_t>(units, ToUnits(section), ToUnits(key));
  if (!v) return std::nullopt;
  return FromUnits(*v);
}

std::string UpdateContent(std::string_view content, std::string_view section, std::string_view key,
                          const std::string* value) {
  if (!IsUtf16(content)) return Apply(content, PlanUpdate<char>(content, section, key, value));
  const std::u16string units = Units(content);
  const std::u16string unitValue = value != nullptr ? ToUnits(*value) : std::u16string();
  return Apply(content, PlanUpdate<char16_t>(units, ToUnits(section), ToUnits(key),
                                             value != nullptr ? &unitValue : nullptr));
}

int ParseProfileInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t n = 0;  // wraps around modulo 2^32
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

// ---- on files ----------------------------------------------------------------

std::string ReadString(const std::string& path, std::string_view section, std::string_view key,
                       const std::string& def, std::size_t bufferSize) {
  try {
    FileState st = Load(path, false);
    if (st.kind == FileKind::Regular) {
      std::optional<std::string> v = FindValue(st.content, section, key);
      if (v) return BufferCut(*v, bufferSize);
    }
    return BufferCut(def, bufferSize);
  } catch (...) {
    try {
      return BufferCut(def, bufferSize);
    } catch (...) {
      return std::string();
    }
  }
}

int ReadInt(const std::string& path, std::string_view section, std::string_view key, int def) {
  try {
    FileState st = Load(path, false);
    if (st.kind != FileKind::Regular) return def;
    std::optional<std::string> v = FindValue(st.content, section, key);
    return v ? ParseProfileInt(*v) : def;
  } catch (...) {
    return def;
  }
}

Status WriteString(const std::string& path, std::string_view section, std::string_view key,
                   const std::string* value) {
  FileState st = Load(path, true);
  if (st.kind == FileKind::Unusable) return st.error;
  if (st.kind == FileKind::Missing && value == nullptr) return Status::Ok();
  std::string updated = UpdateContent(st.content, section, key, value);
  if (st.kind == FileKind::Regular && updated == st.content) return Status::Ok();
  if (st.kind == FileKind::Missing && updated.empty()) return Status::Ok();
  return Store(st, updated);
}

}  // namespace platform::ini
