#pragma once
// UTF-8 (inside the program) to UTF-16 (the Windows API) and back.
#include <string>
#include <string_view>

namespace larkspan::win32 {

// Invalid UTF-8 sequences come out as U+FFFD.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates come out as U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace larkspan::win32
