// Prints the values of keys of an INI file as the project's own INI code
// reads them (platform/common/ini_file.h), for the release checks of the
// guides' sample files.
//
// usage: ini_value FILE SECTION KEY...
// One line per key, in the order given: "found<TAB>value" or "missing".
// Exit codes: 0 read, 1 the file cannot be read, 2 bad arguments.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/common/ini_file.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: ini_value FILE SECTION KEY...\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "ini_value: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (int i = 3; i < argc; ++i) {
    const std::optional<std::string> value = platform::ini::FindValue(content, argv[2], argv[i]);
    if (value)
      std::printf("found\t%s\n", value->c_str());
    else
      std::printf("missing\n");
  }
  return 0;
}
