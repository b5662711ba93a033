#pragma once
// Change notifications of the Windows clipboard: a message-only window registered with
// AddClipboardFormatListener, whose WM_CLIPBOARDUPDATE calls a function. The window
// belongs to the thread that makes it, and the function runs there, from that thread's
// message loop (the program's main thread).
#include <windows.h>

#include <functional>
#include <memory>

#include "larkspan/result.h"

namespace larkspan::win32 {

class ClipboardListener {
 public:
  static Result<std::unique_ptr<ClipboardListener>> start(std::function<void()> changed);
  ~ClipboardListener();
  ClipboardListener(const ClipboardListener&) = delete;
  ClipboardListener& operator=(const ClipboardListener&) = delete;

  HWND window() const { return window_; }

 private:
  ClipboardListener(HWND window, std::function<void()> changed)
      : window_(window), changed_(std::move(changed)) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_;
  std::function<void()> changed_;
};

}  // namespace larkspan::win32
