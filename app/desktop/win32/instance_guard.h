#pragma once
// One copy of the program per data folder: a lock file in the data folder, opened
// without sharing and held for the process's life, says whether a copy owns the history
// (whatever session it runs in; two sessions of one user share the folder), and a named
// mutex says the same per session for copies of an earlier version, which hold only that.
// A hidden message window of the running copy is told to show its main window.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "handles.h"
#include "platform/instance.h"

namespace larkspan::win32 {

class NamedInstanceGuard final : public platform::InstanceGuard {
 public:
  // `name` tells programs apart (the application identifier; tests pass their own);
  // `data_folder` is the folder whose files one copy owns (created when missing; none:
  // the session's mutex only).
  explicit NamedInstanceGuard(std::wstring name,
                              std::optional<std::filesystem::path> data_folder = std::nullopt);
  ~NamedInstanceGuard() override;
  NamedInstanceGuard(const NamedInstanceGuard&) = delete;
  NamedInstanceGuard& operator=(const NamedInstanceGuard&) = delete;

  // Takes the guard before anything touches the data folder (the move of an earlier
  // version's files, the web engine's profile). True: this copy owns it. False: another
  // copy does, and has been told to show its window if it runs in this session. A second
  // call answers as the first did.
  Result<bool> claim();
  // claim(), and from now on `on_second_launch` runs for each later copy.
  Result<bool> acquire(std::function<void()> on_second_launch) override;
  // After a claim that answered false: the copy that holds the data folder runs where
  // this session cannot reach it (another sign-in of the same user), so no window was
  // shown.
  bool running_elsewhere() const { return running_elsewhere_; }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  Result<bool> take();
  HWND find_running_copy() const;
  bool tell_running_copy() const;

  std::wstring name_;
  std::optional<std::filesystem::path> data_folder_;
  std::wstring window_class_;
  UINT show_message_ = 0;
  UniqueHandle data_lock_;
  UniqueHandle mutex_;
  HWND window_ = nullptr;
  std::optional<Result<bool>> claimed_;
  std::function<void()> on_second_launch_;
  bool running_elsewhere_ = false;
};

}  // namespace larkspan::win32
