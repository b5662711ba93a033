// The Windows program as a whole, started as its own process under the test's Wine
// prefix: it keeps what another program copies, saves it in the roaming data folder,
// holds the window shortcut, and a second launch hands over to it and ends.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "clipboard.h"
#include "data_folder.h"
#include "handles.h"
#include "keyboard.h"
#include "shortcut_service.h"
#include "helper_process.h"
#include "temp_folder.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

UniqueHandle open_for_child(const std::filesystem::path& file) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The program with `arguments` (already quoted) and its two output streams.
UniqueHandle start_program(const std::wstring& arguments, HANDLE out, HANDLE err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = err;
  startup.hStdOutput = out;
  std::wstring command = L"\"" + (testing::own_folder() / L"larkspan.exe").wstring() + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

UniqueHandle start_program(const std::filesystem::path& stderr_file) {
  UniqueHandle log = open_for_child(stderr_file);
  return start_program(L"", log.get(), log.get());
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

  // There is no WebView2 runtime under Wine: one line says the windows stay empty and
  // what still works, and the program goes on (it has just kept what was copied).
  const std::string lines = larkspan::testing::read_bytes(log);
  const std::string empty = "clip: the windows stay empty: ";
  const std::size_t at = lines.find(empty);
  ASSERT_NE(at, std::string::npos) << lines;
  EXPECT_EQ(lines.find(empty, at + 1), std::string::npos) << lines;
  std::string line = lines.substr(at, lines.find('\n', at) - at);
  if (line.ends_with('\r')) line.pop_back();
  EXPECT_TRUE(line.ends_with("; capture, the tray and the window shortcut still work")) << line;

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

// What Explorer and the system read from the file itself: the icon, the version and
// the manifest.
TEST(WindowsProgram, ExecutableCarriesItsIconVersionAndManifest) {
  const std::wstring exe = (testing::own_folder() / L"larkspan.exe").wstring();
  EXPECT_GE(::ExtractIconExW(exe.c_str(), -1, nullptr, nullptr, 0), 1u);

  DWORD ignored = 0;
  std::vector<char> info(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return std::wstring();
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"ProductName"), L"Larkspan");
  EXPECT_EQ(text(L"ProductVersion"), L"0.2.0");

  HMODULE file = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  HRSRC found = ::FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(file, found))),
                             ::SizeofResource(file, found));
  ::FreeLibrary(file);
  for (const char* declared : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<",
                               "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               ">UTF-8</activeCodePage>"}) {
    EXPECT_NE(manifest.find(declared), std::string::npos) << declared;
  }
}

TEST(WindowsProgram, AnswersHelpAndVersionAndRefusesOtherArgumentsWithoutStarting) {
  auto folder = local_data_folder();
  ASSERT_TRUE(folder);
  std::filesystem::remove_all(*folder);
  const auto temp = std::filesystem::temp_directory_path();
  struct Case {
    std::wstring arguments;
    DWORD status;
    std::string out_start;  // what the standard output starts with
    std::string err;
  };
  for (const Case& c : {
           Case{L"--version", 0, "larkspan 0.", ""},
           Case{L"--help", 0, "Usage: larkspan [--help | --version]\n", ""},
           Case{L"--quiet", 2, "", "larkspan: unknown option '--quiet' (try 'larkspan --help')\n"},
       }) {
    SCOPED_TRACE(narrow(c.arguments));
    {
      UniqueHandle out = open_for_child(temp / L"larkspan-answer-out.txt");
      UniqueHandle err = open_for_child(temp / L"larkspan-answer-err.txt");
      UniqueHandle program = start_program(c.arguments, out.get(), err.get());
      ASSERT_TRUE(program);
      ASSERT_EQ(::WaitForSingleObject(program.get(), 20000), WAIT_OBJECT_0);
      DWORD status = 99;
      ::GetExitCodeProcess(program.get(), &status);
      EXPECT_EQ(status, c.status);
    }
    const std::string out = larkspan::testing::read_bytes(temp / L"larkspan-answer-out.txt");
    EXPECT_TRUE(out.starts_with(c.out_start)) << out;
    EXPECT_EQ(c.out_start.empty(), out.empty()) << out;
    EXPECT_EQ(larkspan::testing::read_bytes(temp / L"larkspan-answer-err.txt"), c.err);
    // Nothing started: no data folder was made.
    EXPECT_FALSE(std::filesystem::exists(*folder));
  }
}

}  // namespace
}  // namespace larkspan::win32
