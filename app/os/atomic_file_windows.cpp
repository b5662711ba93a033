// Windows form of write_atomically: create a new temporary file (CREATE_NEW under a name
// of its own, so nothing already at that name is written through), write it in full,
// FlushFileBuffers it, then MoveFileExW(MOVEFILE_REPLACE_EXISTING) over the target. The flush comes
// before the rename so that the rename never publishes a file whose data is not yet
// on the disk.
#include <windows.h>

#include <atomic>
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

// The fault says what the window can tell the user: a full disk, or a folder or file
// this user may not write.
Error failure(const char* what, const std::filesystem::path& p) {
  const DWORD code = ::GetLastError();
  Fault fault = Fault::Other;
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) fault = Fault::DiskFull;
  if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) fault = Fault::NotAllowed;
  return Error{std::string(what) + " " + utf8(p) + ": " + os::system_message(code), fault};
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

// Creates a new temporary file beside the target; a name that is taken (by anything,
// a link included) is never opened, the next one is tried.
HANDLE create_temporary(const std::filesystem::path& stem, std::filesystem::path& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem;
    name += L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

// Removes the temporary file, once it is ours, unless it has been renamed into place.
// Declared before the file handle so that the handle is closed first.
class TemporaryName {
 public:
  TemporaryName() = default;
  ~TemporaryName() {
    if (owned_) ::DeleteFileW(name.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void own() { owned_ = true; }
  void published() { owned_ = false; }

  std::filesystem::path name;

 private:
  bool owned_ = false;
};

}  // namespace

Status write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      const Fault fault = ec == std::errc::no_space_on_device  ? Fault::DiskFull
                          : ec == std::errc::permission_denied ? Fault::NotAllowed
                                                               : Fault::Other;
      return Error{"cannot create " + utf8(folder) + ": " + ec.message(), fault};
    }
  }
  TemporaryName cleanup;
  const std::filesystem::path& temporary = cleanup.name;
  FileHandle file(create_temporary(part_path(path), cleanup.name));
  if (!file.valid()) return failure("cannot create", temporary);
  cleanup.own();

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
  cleanup.published();
  return {};
}

}  // namespace larkspan
