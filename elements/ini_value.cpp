#include "elements/ini_value.h"

#include "core/pull.h"
#include "platform/platform.h"

namespace elements {

namespace {
// A linked data point that does not answer Break wins over the setting.
std::string Take(const core::Link& link, const std::string& setting) {
  if (link) {
    core::Value v = core::PullValue(link);
    if (!v.IsBreak()) return core::ValueToString(v);
  }
  return setting;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
    text.replace(pos, what.size(), with);
}
}  // namespace

std::string IniValue::ResolveFileName(const std::string& name) {
  platform::Profiles& files = platform::Files();
  std::string resolved = name;
  if (resolved.find('%') != std::string::npos) {
    ReplaceAll(resolved, "%windir%", files.WindowsFolder());
    ReplaceAll(resolved, "%tmpdir%", files.TempFolder());
    ReplaceAll(resolved, "%sysdir%", files.SystemFolder());
  }
  // A name with a drive, a backslash or (on POSIX systems) a slash is a path.
  if (resolved.find_first_of(":\\/") == std::string::npos) resolved = files.FilesFolder() + resolved;
  return resolved;
}

std::string IniValue::File() { return ResolveFileName(Take(FileNameIn, settings.FileName)); }
std::string IniValue::Section() { return Take(SectionIn, settings.Section); }
std::string IniValue::Key() { return Take(KeyIn, settings.Key); }

void IniValue::Read(core::Value& value, std::uint16_t) {
  const std::string file = File();
  const std::string section = Section();
  const std::string key = Key();
  platform::Profiles& files = platform::Files();
  if (settings.ValueType == Type::Integer)
    value = core::Value::Integer(files.ReadInt(section, key, 0, file));
  else
    value = core::Value::String(files.ReadString(section, key, "", kBufferSize, file));
  core::HandOver(value, ValueRead);
}

void IniValue::Write(core::Value& value, std::uint16_t) {
  const std::string file = File();
  const std::string section = Section();
  std::string text = settings.ValueType == Type::Integer ? std::to_string(core::PullInteger(value, ValueIn, 0))
                                                         : core::PullString(value, ValueIn, "");
  const std::string key = Key();
  // A settings write that fails (a read-only folder, a full disk) is not
  // the program's concern: it goes on with the value it has.
  platform::Files().WriteString(section, key, &text, file).IgnoreError();
}

void IniValue::DeleteKey(core::Value&, std::uint16_t) {
  const std::string file = File();
  const std::string section = Section();
  const std::string key = Key();
  platform::Files().WriteString(section, key, nullptr, file).IgnoreError();
}

}  // namespace elements
