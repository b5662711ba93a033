#pragma once
// One copy of the program per user session: a named mutex says whether a copy runs, and
// a hidden message window of the running copy is told to show its main window.
#include <windows.h>

#include <functional>
#include <string>

#include "handles.h"
#include "platform/instance.h"

namespace larkspan::win32 {

class NamedInstanceGuard final : public platform::InstanceGuard {
 public:
  // `name` tells programs apart (the application identifier; tests pass their own).
  explicit NamedInstanceGuard(std::wstring name);
  ~NamedInstanceGuard() override;
  NamedInstanceGuard(const NamedInstanceGuard&) = delete;
  NamedInstanceGuard& operator=(const NamedInstanceGuard&) = delete;

  Result<bool> acquire(std::function<void()> on_second_launch) override;

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND find_running_copy() const;

  std::wstring name_;
  std::wstring window_class_;
  UINT show_message_ = 0;
  UniqueHandle mutex_;
  HWND window_ = nullptr;
  std::function<void()> on_second_launch_;
};

}  // namespace larkspan::win32
