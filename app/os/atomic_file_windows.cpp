// Windows form of write_atomically: write the temporary file in full, FlushFileBuffers
// it, then MoveFileExW(MOVEFILE_REPLACE_EXISTING) over the target. The flush comes
// before the rename so that the rename never publishes a file whose data is not yet
// on the disk.
#include <windows.h>

#include <string>
#include <system_error>

#include "larkspan/atomic_file.h"
#include "windows_error.h"

namespace larkspan {
namespace {

std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

Error failure(const char* what, const std::filesystem::path& p) {
  return Error{std::string(what) + " " + utf8(p) + ": " + os::system_message(::GetLastError())};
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
