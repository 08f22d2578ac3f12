#pragma once
// A property check for the fuzz targets: a violated property prints what was
// expected and aborts, which libFuzzer reports as a crash with the input.

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond)                                                              \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (false)

// Splits fuzz input bytes front to back.
class InputReader {
 public:
  InputReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Left() const { return size_ - at_; }
  unsigned Byte() { return at_ < size_ ? data_[at_++] : 0u; }
  std::string Take(std::size_t n) {
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  std::string Rest() { return Take(Left()); }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
