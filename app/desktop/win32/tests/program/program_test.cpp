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
#include "message_pump.h"
#include "temp_folder.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

UniqueHandle open_for_child(const std::filesystem::path& file) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The program with `arguments` (already quoted) and its two output streams; `exe` is the
// build to run (the quick-paste test has one of its own).
UniqueHandle start_program(const std::wstring& arguments, HANDLE out, HANDLE err,
                           const wchar_t* exe = L"larkspan.exe") {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = err;
  startup.hStdOutput = out;
  std::wstring command = L"\"" + (testing::own_folder() / exe).wstring() + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

// A Unix program started from inside Wine (the display's own tools), not waited for.
UniqueHandle start_unix_program(const std::wstring& command_line) {
  std::wstring command = L"start.exe /unix " + command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

UniqueHandle start_program(const std::filesystem::path& stderr_file, const wchar_t* exe = L"larkspan.exe") {
  UniqueHandle log = open_for_child(stderr_file);
  return start_program(L"", log.get(), log.get(), exe);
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
    earlier
        << R"({"version":1,"items":[{"id":1,"text":"from the roaming folder","at":1,"kind":"Pinned"}],"next_id":2})";
  }
  const auto log = std::filesystem::temp_directory_path() / L"larkspan-program-stderr.txt";

  UniqueHandle program = start_program(log);
  ASSERT_TRUE(program);
  // Started: its first save of the settings file (the first start writes the defaults).
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(*folder / "settings.json"); }))
      << larkspan::testing::read_bytes(log);

  Win32Clipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("copied in another program \xe2\x80\x94 kept"));
  // Not the program's own write (it never saw it coming): captured within a few ticks.
  const auto history = *folder / "history.json";
  EXPECT_TRUE(wait_for([&] {
    return larkspan::testing::read_bytes(history).find("copied in another program \xe2\x80\x94 kept") !=
           std::string::npos;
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
  const std::array<platform::KeyStroke, 6> press{{{VK_CONTROL, true},
                                                  {VK_SHIFT, true},
                                                  {'V', true},
                                                  {'V', false},
                                                  {VK_SHIFT, false},
                                                  {VK_CONTROL, false}}};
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

// A test helper process holds `file` open without sharing (as a backup tool or a virus
// scanner may) until release() or the end of the object.
class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const std::filesystem::path& file)
      : ready_(::CreateEventW(nullptr, TRUE, FALSE, L"larkspan-test-held-ready")),
        release_(::CreateEventW(nullptr, TRUE, FALSE, L"larkspan-test-held-release")) {
    process_ = testing::start_helper(L"hold-file \"" + file.wstring() +
                                     L"\" larkspan-test-held-ready larkspan-test-held-release");
    held_ = process_ && ::WaitForSingleObject(ready_.get(), 20000) == WAIT_OBJECT_0;
  }
  ~HeldByAnotherProcess() { release(); }
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  bool held() const { return held_; }
  void release() {
    if (!process_) return;
    ::SetEvent(release_.get());
    ::WaitForSingleObject(process_.get(), 20000);
    process_.reset();
  }

 private:
  UniqueHandle ready_;
  UniqueHandle release_;
  UniqueHandle process_;
  bool held_ = false;
};

class ProgramFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto local = local_data_folder();
    auto earlier = roaming_data_folder();
    ASSERT_TRUE(local);
    ASSERT_TRUE(earlier);
    folder = *local;
    roaming = *earlier;
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(roaming);
  }
  void TearDown() override { stop(); }

  void start() {
    program = start_program(log);
    ASSERT_TRUE(program);
    // Started: the watcher saves what is copied, so setup is done once a copy is kept
    // somewhere; the log says where it is at.
    ASSERT_TRUE(wait_for([&] { return ::FindWindowW(L"LarkspanWindow", L"Larkspan") != nullptr; }))
        << larkspan::testing::read_bytes(log);
  }
  void stop() {
    if (!program) return;
    ::TerminateProcess(program.get(), 0);
    ::WaitForSingleObject(program.get(), 20000);
    program.reset();
  }
  // Copies `text` in "another program" and waits until `file` holds it.
  void copy(const std::string& text, const std::filesystem::path& file) {
    ASSERT_TRUE(clipboard.write_text(text));
    ASSERT_TRUE(wait_for([&] { return larkspan::testing::read_bytes(file).find(text) != std::string::npos; }))
        << larkspan::testing::read_bytes(log);
  }
  static void write(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

  std::filesystem::path folder;
  std::filesystem::path roaming;
  const std::filesystem::path log = std::filesystem::temp_directory_path() / L"larkspan-files-stderr.txt";
  UniqueHandle program;
  Win32Clipboard clipboard;
  const std::string pins = R"({"version":1,"items":[{"id":1,"text":"pinned one","at":5,"kind":"Pinned"},)"
                           R"({"id":2,"text":"pinned two","at":6,"kind":"Pinned"}],"next_id":3})";
};

TEST_F(ProgramFiles, AHistoryFileHeldOpenAtStartIsNeverSavedOver) {
  write(folder / "history.json", pins);
  HeldByAnotherProcess held(folder / "history.json");
  ASSERT_TRUE(held.held());
  start();

  // Held: what is copied goes to the pending file, and the pins stay where they are.
  copy("copied while the file is held", folder / "history-pending.json");
  const std::string lines = larkspan::testing::read_bytes(log);
  EXPECT_NE(lines.find("could not be read; starting empty; it could not be kept aside"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("the history is saved as "), std::string::npos) << lines;

  // Let go: the pins are still there (nothing was saved over them), and the next save
  // reads the file and keeps them with both copies.
  held.release();
  EXPECT_EQ(larkspan::testing::read_bytes(folder / "history.json"), pins);
  copy("copied after it was let go", folder / "history.json");
  const std::string saved = larkspan::testing::read_bytes(folder / "history.json");
  for (const char* text : {"pinned one", "pinned two", "copied while the file is held"})
    EXPECT_NE(saved.find(text), std::string::npos) << text << " in " << saved;
  EXPECT_FALSE(std::filesystem::exists(folder / "history-pending.json"));
}

TEST_F(ProgramFiles, WhatTheRoamingFolderStillHoldsMovesAtTheNextStart) {
  // An earlier version's files: its settings keep items 30 days, and one item is ten
  // days old, which the default period (1 day) would drop at load.
  const auto ten_days_ago = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(240))
                                .count();
  write(roaming / "history.json",
        R"({"version":1,"items":[{"id":1,"text":"pinned one","at":5,"kind":"Pinned"},)"
        R"({"id":2,"text":"ten days old","at":)" +
            std::to_string(ten_days_ago) + R"(,"kind":"Captured"}],"next_id":3})");
  const std::string settings = "{\n  \"keep_days\": 30,\n  \"rev\": 74\n}";
  write(roaming / "settings.json", settings);
  {
    HeldByAnotherProcess held(roaming / "settings.json");
    ASSERT_TRUE(held.held());
    // The web engine's profile folder is already there: the move happens all the same.
    std::filesystem::create_directories(folder / "WebView2");
    start();
    copy("copied in the first run", folder / "history.json");
    // The keep period is unknown while the settings stay behind: the longest is used.
    EXPECT_NE(larkspan::testing::read_bytes(folder / "history.json").find("ten days old"), std::string::npos);
    // The settings that stayed behind were not replaced by defaults meanwhile.
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json")) << larkspan::testing::read_bytes(log);
    EXPECT_TRUE(std::filesystem::exists(roaming / "settings.json"));
    stop();
  }
  start();
  ASSERT_TRUE(wait_for([&] { return !std::filesystem::exists(roaming); }))
      << larkspan::testing::read_bytes(log);
  EXPECT_EQ(larkspan::testing::read_bytes(folder / "settings.json"), settings);
  copy("copied in the second run", folder / "history.json");
  const std::string saved = larkspan::testing::read_bytes(folder / "history.json");
  for (const char* text : {"pinned one", "ten days old", "copied in the first run"})
    EXPECT_NE(saved.find(text), std::string::npos) << text << " in " << saved;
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
    if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
      return std::wstring();
    return std::wstring(value);
  };
  EXPECT_EQ(text(L"ProductName"), L"Larkspan");
  EXPECT_EQ(text(L"ProductVersion"), L"0.2.0");

  HMODULE file =
      ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  HRSRC found = ::FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(file, found))),
                             ::SizeofResource(file, found));
  ::FreeLibrary(file);
  for (const char* declared :
       {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", ">UTF-8</activeCodePage>"}) {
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

// An editor window of this process, in front, with the keyboard focus.
struct TargetEditor {
  HWND frame = nullptr;
  HWND edit = nullptr;

  TargetEditor() {
    frame = ::CreateWindowExW(0, L"STATIC", L"Larkspan quick paste target", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              100, 100, 500, 300, nullptr, nullptr, nullptr, nullptr);
    edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 480, 260, frame,
                             nullptr, nullptr, nullptr);
    ::SetForegroundWindow(frame);
    ::SetFocus(edit);
  }
  ~TargetEditor() { ::DestroyWindow(frame); }
  TargetEditor(const TargetEditor&) = delete;
  TargetEditor& operator=(const TargetEditor&) = delete;

  std::string text() const {
    std::wstring buffer(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    buffer.resize(
        static_cast<std::size_t>(::GetWindowTextW(edit, buffer.data(), static_cast<int>(buffer.size()))));
    return narrow(buffer);
  }
};

// Quick paste on the system's own hooks, the program's worker and its key injection. The
// keys come from the X server (xdotool), as a user's keyboard's do: the hooks let every
// SendInput event through, since those are marked injected. Wine reads the X events while
// this thread runs its messages, so the test pumps while the keys are played.
class QuickPasteProgram : public ::testing::Test {
 protected:
  // Starts the program with two items in its history; `without_page` runs the test's own
  // build, which runs quick paste although there is no WebView2 runtime to show a page.
  void start(bool without_page) {
    auto data = local_data_folder();
    ASSERT_TRUE(data);
    folder_ = *data;
    std::filesystem::remove_all(folder_);
    program_ = start_program(log_, without_page ? L"larkspan-quick-test.exe" : L"larkspan.exe");
    ASSERT_TRUE(program_);
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(folder_ / "settings.json"); }));
    for (const char* copied : {"the older item", "the newest item"}) copy(copied);
    // Setup's last step starts the hooks; the main window, made before it, says that
    // setup is nearly there.
    ASSERT_TRUE(wait_for([] { return ::FindWindowW(L"LarkspanWindow", L"Larkspan") != nullptr; }));
    testing::pump_for(1000);
  }

  void TearDown() override {
    if (program_) {
      ::TerminateProcess(program_.get(), 0);
      ::WaitForSingleObject(program_.get(), 20000);
    }
  }

  void copy(const std::string& text) {
    ASSERT_TRUE(clipboard_.write_text(text));
    ASSERT_TRUE(wait_for([&] {
      return larkspan::testing::read_bytes(folder_ / "history.json").find(text) != std::string::npos;
    })) << larkspan::testing::read_bytes(log_);
  }

  // Plays xdotool's `keys` into the editor and waits until the editor holds what
  // `settled` accepts, then a moment more, so that nothing later (a second paste, a
  // digit) goes unseen. The editor's text at the end.
  std::string play(const std::wstring& keys, const std::function<bool(const std::string&)>& settled) {
    UniqueHandle player = start_unix_program(
        L"/usr/bin/xdotool search --name \"^Larkspan quick paste target$\" windowfocus --sync " + keys);
    EXPECT_TRUE(player);
    EXPECT_TRUE(testing::pump_until([&] { return settled(editor_.text()); }, 15000))
        << "the editor holds '" << editor_.text() << "'\n"
        << larkspan::testing::read_bytes(log_);
    testing::pump_for(1500);
    if (player) ::WaitForSingleObject(player.get(), 10000);
    return editor_.text();
  }

  std::filesystem::path folder_;
  const std::filesystem::path log_ = std::filesystem::temp_directory_path() / L"larkspan-quick-stderr.txt";
  UniqueHandle program_;
  Win32Clipboard clipboard_;
  TargetEditor editor_;
};

TEST_F(QuickPasteProgram, HoldThenDigitPastesThatItemAndATapPastesOnce) {
  start(true);
  auto is = [](const std::string& expected) {
    return [expected](const std::string& t) { return t == expected; };
  };

  // Ctrl+V held past the hold time (400 ms) opens the bubble and nothing is pasted; the
  // V release and the digit are kept from the editor; 2 chooses the second newest item,
  // which goes on the clipboard and is pasted into the editor, which has the focus back.
  // (Within a second of opening: this build has no page to show the bubble, and one not
  // shown by then is given up.)
  EXPECT_EQ(play(L"keydown ctrl keydown v sleep 0.6 keyup v sleep 0.1 key 2 sleep 0.2 keyup ctrl",
                 is("the older item")),
            "the older item");
  // (The reading keeps the terminating NUL; the watcher cuts it.)
  EXPECT_STREQ(clipboard_.read().text.value_or("(no text)").c_str(), "the older item");

  // A tap is an ordinary Ctrl+V: what is on the clipboard is pasted once.
  ::SetWindowTextW(editor_.edit, L"");
  copy("tapped");
  EXPECT_EQ(play(L"keydown ctrl keydown v keyup v sleep 0.3 keyup ctrl", is("tapped")), "tapped");
}

// Release style, Ctrl let go while V is still held: the choice is pasted once, and V's
// auto-repeat and release after it never reach the editor as a stray "v".
TEST_F(QuickPasteProgram, LetGoStyleCtrlReleasedWhileVIsHeldTypesNoStrayV) {
  start(true);
  // The let-go style, in the settings file the program reads at start.
  ::TerminateProcess(program_.get(), 0);
  ::WaitForSingleObject(program_.get(), 20000);
  program_.reset();
  const std::filesystem::path settings = folder_ / "settings.json";
  std::string text = larkspan::testing::read_bytes(settings);
  const std::string sticky = "\"quick_pick\": \"sticky\"";
  ASSERT_NE(text.find(sticky), std::string::npos) << text;
  text.replace(text.find(sticky), sticky.size(), "\"quick_pick\": \"release\"");
  {
    std::ofstream out(settings, std::ios::binary | std::ios::trunc);
    out << text;
  }
  program_ = start_program(log_, L"larkspan-quick-test.exe");
  ASSERT_TRUE(program_);
  ASSERT_TRUE(wait_for([] { return ::FindWindowW(L"LarkspanWindow", L"Larkspan") != nullptr; }));
  // The hooks come last in setup; without the copies start() makes, give them longer.
  testing::pump_for(3000);

  // Held past the hold time, V steps once more (to the second item), Ctrl is let go with V
  // still down (its auto-repeat runs), then V.
  const std::string pasted = play(
      L"keydown ctrl keydown v sleep 0.5 keyup v keydown v sleep 0.05 keyup ctrl "
      L"sleep 0.8 keyup v",
      [](const std::string& t) { return t.starts_with("the older item"); });
  EXPECT_EQ(pasted, "the older item");
}

// Fast typing keeps its order: a key pressed during the hold, before V is let go, reaches
// the editor after the paste. Ctrl+Home shows the order: after the paste it moves the
// caret before the pasted text, so the x lands in front of it (before the paste it would
// move nothing, and the x would follow the text).
TEST_F(QuickPasteProgram, AKeyTypedDuringTheHoldArrivesAfterThePaste) {
  start(true);
  ::SetWindowTextW(editor_.edit, L"");
  const std::string typed = play(L"keydown ctrl keydown v sleep 0.1 key Home keyup ctrl keyup v key x",
                                 [](const std::string& t) { return t.find('x') != std::string::npos; });
  EXPECT_EQ(typed, "xthe newest item");
}

// A bubble no page shows (this build has none) is given up after a second: the held
// Ctrl+V pastes the ordinary way, once, and says why.
TEST_F(QuickPasteProgram, ABubbleNobodyShowsIsGivenUpAndPastesOnce) {
  start(true);
  const std::string typed = play(L"keydown ctrl keydown v sleep 2 keyup v keyup ctrl key x",
                                 [](const std::string& t) { return t.ends_with("x"); });
  EXPECT_EQ(typed, "the newest itemx");
  EXPECT_NE(larkspan::testing::read_bytes(log_).find("clip: quick paste: the bubble was not shown"),
            std::string::npos);
}

// Where no page can show the bubble, no hook holds keys back: holding Ctrl+V pastes
// (once per auto-repeat, as without the program) and the digit after it is typed.
TEST_F(QuickPasteProgram, WithoutAPageHoldingCtrlVIsAnOrdinaryPaste) {
  start(false);
  const std::string text = play(L"keydown ctrl keydown v sleep 1 keyup v keyup ctrl key 2",
                                [](const std::string& t) { return t.ends_with("2"); });
  ASSERT_TRUE(text.starts_with("the newest item")) << text;
  std::string pasted = text.substr(0, text.size() - 1);
  while (pasted.starts_with("the newest item")) pasted.erase(0, std::string("the newest item").size());
  EXPECT_EQ(pasted, "") << text;
}

}  // namespace
}  // namespace larkspan::win32
