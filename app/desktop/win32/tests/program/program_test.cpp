// The Windows program as a whole, started as its own process under the test's Wine
// prefix: it keeps what another program copies, saves it in the roaming data folder,
// holds the window shortcut, and a second launch hands over to it and ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "clipboard.h"
#include "data_folder.h"
#include "handles.h"
#include "keyboard.h"
#include "shortcut_service.h"
#include "helper_process.h"
#include "temp_folder.h"

namespace larkspan::win32 {
namespace {

UniqueHandle start_program(const std::filesystem::path& stderr_file) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle log(::CreateFileW(stderr_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = log.get();
  startup.hStdOutput = log.get();
  std::wstring command = L"\"" + (testing::own_folder() / L"larkspan.exe").wstring() + L"\"";
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

bool wait_for(const std::function<bool()>& done, int limit_ms = 20000) {
  for (int waited = 0; waited < limit_ms; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

TEST(WindowsProgram, KeepsWhatIsCopiedAndHandsASecondLaunchOver) {
  auto folder = local_data_folder();
  ASSERT_TRUE(folder);
  std::filesystem::remove_all(*folder);
  // An earlier version's history in the roaming folder moves to the local one at start.
  auto roaming = roaming_data_folder();
  ASSERT_TRUE(roaming);
  std::filesystem::remove_all(*roaming);
  std::filesystem::create_directories(*roaming);
  {
    std::ofstream earlier(*roaming / "history.json", std::ios::binary);
    earlier << R"({"version":1,"items":[{"id":1,"text":"from the roaming folder","at":1,"kind":"Pinned"}],"next_id":2})";
  }
  const auto log = std::filesystem::temp_directory_path() / L"larkspan-program-stderr.txt";

  UniqueHandle program = start_program(log);
  ASSERT_TRUE(program);
  // Started: its first save of the settings file (the first start writes the defaults).
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(*folder / "settings.json"); })) << larkspan::testing::read_bytes(log);

  Win32Clipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("copied in another program \xe2\x80\x94 kept"));
  // Not the program's own write (it never saw it coming): captured within a few ticks.
  const auto history = *folder / "history.json";
  EXPECT_TRUE(wait_for([&] {
    return larkspan::testing::read_bytes(history).find("copied in another program \xe2\x80\x94 kept") != std::string::npos;
  })) << larkspan::testing::read_bytes(log);
  EXPECT_NE(larkspan::testing::read_bytes(history).find("from the roaming folder"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(*roaming));

  // The window shortcut is the program's: registering it here is refused, and pressing
  // it shows the main window.
  auto shortcuts = HotKeyService::start();
  ASSERT_TRUE(shortcuts);
  auto value = (*shortcuts)->to_value("CmdOrCtrl+Shift+V");
  ASSERT_TRUE(value);
  Status taken = (*shortcuts)->register_shortcut(*value, [] {});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "HotKey already registered: Ctrl+Shift+V");
  HWND main_window = ::FindWindowW(L"LarkspanWindow", L"Larkspan");
  ASSERT_NE(main_window, nullptr);
  EXPECT_FALSE(::IsWindowVisible(main_window));
  const std::array<platform::KeyStroke, 6> press{{{VK_CONTROL, true}, {VK_SHIFT, true}, {'V', true},
                                                  {'V', false}, {VK_SHIFT, false}, {VK_CONTROL, false}}};
  Win32Keyboard().send(press);
  EXPECT_TRUE(wait_for([&] { return ::IsWindowVisible(main_window) != FALSE; }));

  // A second copy ends at once with status 0, and the first keeps running.
  UniqueHandle second = start_program(std::filesystem::temp_directory_path() / L"larkspan-second-stderr.txt");
  ASSERT_TRUE(second);
  ASSERT_EQ(::WaitForSingleObject(second.get(), 20000), WAIT_OBJECT_0);
  DWORD status = 99;
  ::GetExitCodeProcess(second.get(), &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(::WaitForSingleObject(program.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  ::TerminateProcess(program.get(), 0);
  ::WaitForSingleObject(program.get(), 20000);
}

}  // namespace
}  // namespace larkspan::win32
