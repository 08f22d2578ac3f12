// The system's words for an error number, whichever strerror_r the C library
// has: the XSI one (musl) that fills the buffer, or the GNU one that returns
// its text.

#include "platform/posix/posix_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(PosixError, TheSystemsWordsWhicheverStrerrorTheLibraryHas) {
  char spare[32];
  using platform::posix_detail::ErrorText;
  EXPECT_STREQ(ErrorText(0, "No such file or directory", ENOENT, spare, sizeof spare), "No such file or directory")
      << "XSI: the text is in the buffer";
  EXPECT_STREQ(ErrorText(ERANGE, "", 4321, spare, sizeof spare), "error 4321") << "XSI: no words for it";
  EXPECT_STREQ(ErrorText(static_cast<const char*>("Broken pipe"), "", EPIPE, spare, sizeof spare), "Broken pipe")
      << "GNU: the text returned";
  const platform::Status s = platform::PosixError("open /dev/ttyS6", ENOENT);
  EXPECT_EQ(s.code(), ENOENT);
  EXPECT_NE(s.ToString().find("No such file or directory"), std::string::npos) << s.ToString();
  EXPECT_EQ(platform::PosixError("write", 0).code(), EIO) << "a failure without errno";
}

}  // namespace
