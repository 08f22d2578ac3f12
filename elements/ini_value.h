#pragma once
// IniValue: one key of an INI file. Every operation resolves the file name,
// does its one profile call and keeps nothing open, so a change another
// program makes to the file is seen by the next operation.

#include <string>

#include "core/link.h"
#include "core/value.h"
#include "core/element.h"

namespace elements {

class IniValue : public core::Element {
 public:
  enum class Type { Integer = 0, String = 1 };
  struct Settings {
    std::string FileName;
    std::string Section;
    std::string Key;
    Type ValueType = Type::Integer;
  };
  explicit IniValue(Settings s) : settings(std::move(s)) {}

  // Reads the key and hands the value (Integer or String) over to ValueRead,
  // also when the file or key is missing.
  void Read(core::Value& value, std::uint16_t index);
  // Writes ValueIn, or the arrived value, to the key.
  void Write(core::Value& value, std::uint16_t index);
  // Removes the key from its section; no output.
  void DeleteKey(core::Value& value, std::uint16_t index);

  // "%windir%", "%tmpdir%" and "%sysdir%" replaced by their folders; a bare
  // name is put in the program's folder.
  static std::string ResolveFileName(const std::string& name);

  Settings settings;
  core::Link ValueRead;
  core::Link FileNameIn;  // data points
  core::Link SectionIn;
  core::Link KeyIn;
  core::Link ValueIn;

  // What a String read can hold: the profile functions' 2048-byte buffer.
  static constexpr std::size_t kBufferSize = 2048;

 private:
  std::string File();
  std::string Section();
  std::string Key();
};

}  // namespace elements
