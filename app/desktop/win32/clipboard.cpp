#include "clipboard.h"

#include <cstring>
#include <utility>

#include "handles.h"
#include "larkspan/diagnostics.h"

namespace larkspan::win32 {
namespace {

// The clipboard opened by this thread, without an owner window. Another process may hold
// it for a moment: six attempts, 5 ms apart, before giving up.
class ClipboardSession {
 public:
  static std::optional<ClipboardSession> open() {
    for (int attempt = 1;; ++attempt) {
      if (::OpenClipboard(nullptr)) return ClipboardSession();
      if (attempt == 6) return std::nullopt;
      ::Sleep(5);
    }
  }
  ClipboardSession(ClipboardSession&& other) noexcept : open_(std::exchange(other.open_, false)) {}
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  ClipboardSession& operator=(ClipboardSession&&) = delete;

  // The clipboard is released while the thread impersonates the anonymous token, so the
  // system does not attribute the close to this program's user account.
  ~ClipboardSession() {
    if (!open_) return;
    const bool impersonating = ::ImpersonateAnonymousToken(::GetCurrentThread()) != FALSE;
    ::CloseClipboard();
    if (impersonating) ::RevertToSelf();
  }

 private:
  ClipboardSession() = default;
  bool open_ = true;
};

}  // namespace

void Win32Clipboard::notify_changes(std::function<void()> changed) {
  listening_ = false;
  listener_.reset();
  if (!changed) return;
  auto listener = ClipboardListener::start(std::move(changed));
  if (!listener) {
    log_line("clipboard changes are read at the next tick only: " + listener.error().message);
    return;
  }
  listener_ = std::move(*listener);
  listening_ = true;
}

std::optional<std::uint32_t> Win32Clipboard::sequence() { return ::GetClipboardSequenceNumber(); }

Reading Win32Clipboard::read() {
  Reading reading;
  reading.seq = ::GetClipboardSequenceNumber();
  auto session = ClipboardSession::open();
  if (!session) return reading;
  for (UINT format : opt_out_formats()) {
    if (format != 0 && ::IsClipboardFormatAvailable(format)) reading.opt_out = true;
  }
  if (!::IsClipboardFormatAvailable(CF_UNICODETEXT)) return reading;
  HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  if (data == nullptr) return reading;
  GlobalLockGuard<const wchar_t> lock(data);
  if (lock.data() == nullptr) return reading;

  // The whole block, terminator and any slack after it included: the watcher cuts the
  // text at its first NUL.
  const std::size_t units = ::GlobalSize(data) / sizeof(wchar_t);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, lock.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return reading;
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, lock.data(), static_cast<int>(units), text.data(), bytes, nullptr,
                        nullptr);
  reading.text = std::move(text);
  return reading;
}

const std::array<UINT, 3>& Win32Clipboard::opt_out_formats() {
  std::call_once(formats_once_, [this] {
    for (std::size_t i = 0; i < opt_out_format_names.size(); ++i) {
      formats_[i] = ::RegisterClipboardFormatW(opt_out_format_names[i]);
    }
  });
  return formats_;
}

Status Win32Clipboard::write_text(std::string_view text) {
  auto session = ClipboardSession::open();
  if (!session) return Error{std::string(clipboard_held_error)};
  const Error place_error{std::string(clipboard_place_error)};

  const int size = static_cast<int>(text.size());
  int units = 0;
  if (!text.empty()) {
    units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (units <= 0) return place_error;
  }
  GlobalMemory block(
      ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (static_cast<SIZE_T>(units) + 1) * sizeof(wchar_t)));
  if (!block) return place_error;
  {
    GlobalLockGuard<wchar_t> lock(block.get());
    if (lock.data() == nullptr) return place_error;
    if (units > 0 && ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, lock.data(), units) != units) {
      return place_error;
    }
    lock.data()[units] = L'\0';
  }
  ::EmptyClipboard();  // a failure here still lets SetClipboardData replace the text
  if (::SetClipboardData(CF_UNICODETEXT, block.get()) == nullptr) return place_error;
  block.release();  // the system owns it now
  return {};
}

}  // namespace larkspan::win32
