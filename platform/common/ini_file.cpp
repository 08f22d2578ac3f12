// The text of INI files as the Windows profile functions read and write it:
// finding a value and changing one in the bytes of a file, with no I/O.
#include "platform/common/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/cp1251.h"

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


}  // namespace

// ---- on the text of a file -------------------------------------------------

namespace {

// The first section named section (trimmed), as reading and writing both
// see it: visit(line, parsed) is called for its header and then for each key
// line in it, in order, until it returns false or the next section starts;
// a later section of the same name does not count. Returns whether the
// header was seen.
template <class C, class Visit>
bool VisitFirstSection(View<C> content, View<C> section, Visit visit) {
  LineReader<C> reader(content);
  Line line;
  bool inSection = false;
  while (reader.Next(line)) {
    ParsedLine<C> p = ParseLine(content.substr(line.begin, line.end - line.begin));
    if (p.kind == LineKind::Section) {
      if (inSection) break;
      if (!SameName(p.name, section)) continue;
      inSection = true;
    } else if (p.kind != LineKind::Key || !inSection) {
      continue;
    }
    if (!visit(line, p)) break;
  }
  return inSection;
}

template <class C>
std::optional<Str<C>> FindInText(View<C> content, View<C> section, View<C> key) {
  section = Trim(section);
  key = Trim(key);
  std::optional<Str<C>> value;
  VisitFirstSection<C>(content, section, [&](const Line&, const ParsedLine<C>& p) {
    if (p.kind != LineKind::Key || !SameName(p.name, key)) return true;
    value = Str<C>(Unquote(p.value));
    return false;
  });
  return value;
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

  std::size_t insertAt = 0;     // just after the header or the section's last key line
  std::vector<Line> keyLines;   // the lines of key in the section
  std::vector<std::size_t> keyNameEnds;
  const bool found = VisitFirstSection<C>(content, section, [&](const Line& line, const ParsedLine<C>& p) {
    insertAt = line.next;
    if (p.kind == LineKind::Key && SameName(p.name, key)) {
      keyLines.push_back(line);
      keyNameEnds.push_back(line.begin + p.nameEnd);
    }
    return true;
  });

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

std::string CutToBuffer(std::string_view text, std::size_t bufferSize) {
  if (bufferSize == 0) return std::string();
  std::size_t n = std::min(text.size(), bufferSize - 1);
  std::size_t nul = text.substr(0, n).find('\0');
  if (nul != std::string_view::npos) n = nul;
  return std::string(text.substr(0, n));
}

}  // namespace platform::ini
