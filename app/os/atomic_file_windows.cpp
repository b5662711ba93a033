// Windows form of write_atomically: write the temporary file in full, FlushFileBuffers
// it, then MoveFileExW(MOVEFILE_REPLACE_EXISTING) over the target. The flush comes
// before the rename so that the rename never publishes a file whose data is not yet
// on the disk.
#include <windows.h>

#include <string>
#include <system_error>

#include "larkspan/atomic_file.h"

namespace larkspan {
namespace {

std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// The system's own description of the last error, as UTF-8 on one line.
std::string last_error_text() {
  const DWORD code = ::GetLastError();
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
    text.resize(static_cast<std::size_t>(bytes));
    ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                          nullptr);
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.')) {
    text.pop_back();
  }
  if (text.empty()) text = "system error " + std::to_string(code);
  return text;
}

Error failure(const char* what, const std::filesystem::path& p) {
  return Error{std::string(what) + " " + utf8(p) + ": " + last_error_text()};
}

// Closes the file handle when the scope ends, whatever path leaves it.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  bool close() {
    const BOOL ok = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE handle_;
};

}  // namespace

Status write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error{"cannot create " + utf8(folder) + ": " + ec.message()};
  }
  const auto temporary = part_path(path);
  FileHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return failure("cannot open", temporary);

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count; a large file goes in pieces.
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(file.get(), data, chunk, &written, nullptr) || written == 0) {
      return failure("cannot write", temporary);
    }
    data += written;
    left -= written;
  }
  if (!::FlushFileBuffers(file.get())) return failure("cannot flush", temporary);
  if (!file.close()) return failure("cannot close", temporary);
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return failure("cannot replace", path);
  }
  return {};
}

}  // namespace larkspan
