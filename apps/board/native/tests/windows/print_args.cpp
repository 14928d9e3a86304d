// Prints each argument the C runtime parsed from its command line, as UTF-8
// in hexadecimal, one a line, so a test can compare them byte for byte.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text.data(), n, nullptr, nullptr);
    std::string line = "arg:";
    for (unsigned char c : text) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      line += hex;
    }
    std::puts(line.c_str());
  }
  return argc - 1;
}
