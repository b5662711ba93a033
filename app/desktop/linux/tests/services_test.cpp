// The Linux services that need no X server: the autostart entry, the browser launcher,
// the single-instance guard and the pages' address check.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <thread>

#include "autostart.h"
#include "browser_launcher.h"
#include "instance_guard.h"
#include "temp_folder.h"
#include "ui_scheme.h"
#include "data_folder.h"

namespace lb = larkspan::linux_backend;
namespace fs = std::filesystem;

namespace {

using larkspan::testing::read_bytes;
using larkspan::testing::TempFolder;

}  // namespace

TEST(ExecQuoting, QuotesOneArgumentAsTheDesktopEntryRulesAsk) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/larkspan", R"("/usr/bin/larkspan")"},
      {"/home/a b/larkspan", R"("/home/a b/larkspan")"},
      // ", `, $ and \ are escaped inside the quotes; the string escapes then double
      // every backslash once more.
      {"/x/\"q\"/`c`/$HOME/larkspan", R"("/x/\\"q\\"/\\`c\\`/\\$HOME/larkspan")"},
      {"/x/back\\slash", R"("/x/back\\\\slash")"},
      {"/x/100%/larkspan", R"("/x/100%%/larkspan")"},
  };
  for (const auto& c : cases) EXPECT_EQ(lb::quote_exec_argument(c.path), c.exec) << c.path;
}

TEST(AutostartEntry, OnWritesTheEntryOffRemovesItAndTwiceIsFine) {
  TempFolder dir;
  fs::path entry = dir.path() / "autostart" / "app.desktop";
  lb::AutostartEntry autostart(entry, "/opt/my apps/larkspan");
  EXPECT_EQ(autostart.state(), false);
  ASSERT_TRUE(autostart.set(true).ok());
  EXPECT_EQ(autostart.state(), true);
  std::string text = read_bytes(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/my apps/larkspan\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nTryExec=/opt/my apps/larkspan\n"), std::string::npos) << text;
  ASSERT_TRUE(autostart.set(true).ok());
  ASSERT_TRUE(autostart.set(false).ok());
  EXPECT_EQ(autostart.state(), false);
  EXPECT_TRUE(autostart.set(false).ok());  // already off
  EXPECT_EQ(autostart.failure_sentence(), "Your desktop did not accept that change.");
}

// What desktops read: desktop-file-validate accepts the entry for any program path, and
// TryExec names the program itself, so that the entry is skipped once it is gone.
TEST(AutostartEntry, TheEntryIsValidAndNamesTheProgramToTry) {
  const struct {
    std::string program;
    std::string try_exec;
  } cases[] = {
      {"/usr/bin/larkspan", "/usr/bin/larkspan"},
      {"/opt/my apps/larkspan", "/opt/my apps/larkspan"},
      {"/x/\"q\"/`c`/$HOME/100%/larkspan", "/x/\"q\"/`c`/$HOME/100%/larkspan"},
      {"/x/back\\slash/larkspan", "/x/back\\\\slash/larkspan"},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    fs::path entry = dir.path() / "app.desktop";
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << lb::autostart_entry_text(c.program);
    const std::string text = read_bytes(entry);
    EXPECT_NE(text.find("\nTryExec=" + c.try_exec + "\n"), std::string::npos) << text;
    fs::path out = dir.path() / "validator.txt";
    const std::string command =
        "desktop-file-validate '" + entry.string() + "' > '" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << c.program << "\n" << read_bytes(out);
    EXPECT_EQ(read_bytes(out), "") << c.program;
  }
}

TEST(AutostartEntry, AFolderThatCannotBeMadeFailsAndUnknownConfigIsUndetermined) {
  TempFolder dir;
  std::ofstream(dir.path() / "file") << "x";
  lb::AutostartEntry blocked(dir.path() / "file" / "autostart" / "app.desktop", "/usr/bin/larkspan");
  EXPECT_FALSE(blocked.set(true).ok());
  lb::AutostartEntry unknown(std::nullopt, "/usr/bin/larkspan");
  EXPECT_EQ(unknown.state(), std::nullopt);
  EXPECT_FALSE(unknown.set(true).ok());
}

TEST(AutostartEntry, NamesTheInstalledProgramEvenAfterAnUpgradeReplacedIt) {
  const struct {
    std::string link;
    std::optional<fs::path> program;
  } cases[] = {
      {"/usr/bin/larkspan", fs::path("/usr/bin/larkspan")},
      // The package was upgraded while this copy ran: the new file is at the same path.
      {"/usr/bin/larkspan (deleted)", fs::path("/usr/bin/larkspan")},
      {"/home/me/my (deleted) build/larkspan", fs::path("/home/me/my (deleted) build/larkspan")},
      {"larkspan", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lb::program_from_exe_link(c.link), c.program) << c.link;
}

TEST(XdgOpenLauncher, PassesTheAddressAsOneArgumentAndLeavesNoZombie) {
  TempFolder dir;
  fs::path script = dir.path() / "opener";
  fs::path out = dir.path() / "args";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  lb::XdgOpenLauncher launcher(script.string());
  std::string address = "https://example.com/#qr=a%20b;$(touch x)`id` 'q'";
  ASSERT_TRUE(launcher.launch(address));
  for (int i = 0; i < 200 && read_bytes(out).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_bytes(out), "1\n" + address + "\n");
  // The launcher's own thread collects the child: soon there is none left to wait for.
  bool reaped = false;
  for (int i = 0; i < 200 && !reaped; ++i) {
    reaped = waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(reaped);
  EXPECT_FALSE(lb::XdgOpenLauncher((dir.path() / "missing").string()).launch(address));
}

TEST(XdgOpenLauncher, AnOpenerThatFindsNoBrowserIsAFailure) {
  TempFolder dir;
  auto opener = [&](const char* name, const char* body) {
    fs::path script = dir.path() / name;
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  };
  const std::string address = "https://example.com/#qr=a";
  const auto grace = std::chrono::milliseconds(1500);
  // xdg-open's status when no browser is found, and when the browser it ran failed.
  EXPECT_FALSE(lb::XdgOpenLauncher(opener("none", "exit 3"), grace).launch(address));
  EXPECT_FALSE(lb::XdgOpenLauncher(opener("failed", "exit 4"), grace).launch(address));
  // Handed over to a running browser: done at once.
  EXPECT_TRUE(lb::XdgOpenLauncher(opener("handed", "exit 0"), grace).launch(address));
  // Still running after the grace period: the browser it started runs in it.
  EXPECT_TRUE(
      lb::XdgOpenLauncher(opener("running", "sleep 3"), std::chrono::milliseconds(200)).launch(address));
}

TEST(SocketInstanceGuard, ASecondCopyIsTurnedAwayAndTheFirstIsTold) {
  TempFolder dir;
  lb::SocketInstanceGuard first(dir.path());
  int told = 0;
  auto got = first.acquire([&] { ++told; });
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(*got);

  bool second_result = true;
  bool second_elsewhere = true;
  std::thread second([&] {
    lb::SocketInstanceGuard other(dir.path());
    auto r = other.acquire([] {});
    second_result = r.ok() && *r;
    second_elsewhere = other.running_elsewhere();
  });
  for (int i = 0; i < 300 && told == 0; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  second.join();
  EXPECT_FALSE(second_result);
  EXPECT_FALSE(second_elsewhere) << "the running copy of this session was told";
  EXPECT_EQ(told, 1);
}

TEST(SocketInstanceGuard, TwoCopiesInDifferentSessionsNeverShareTheDataFolder) {
  // Two sessions (another runtime folder, or none) but one data folder: the second copy
  // finds the data lock taken and does not start, so it can never undo the first one's
  // saves.
  TempFolder first_session, second_session, data;
  lb::SocketInstanceGuard first(first_session.path(), data.path());
  auto got = first.acquire([] {});
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_TRUE(*got);
  lb::SocketInstanceGuard second(second_session.path(), data.path());
  auto again = second.acquire([] {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_FALSE(*again);
  // It knows it could not reach the running copy, so the start can say so.
  EXPECT_TRUE(second.running_elsewhere());
}

// Sets an environment variable (nothing: unsets it) for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(XdgDirs, WithoutARuntimeFolderTheSessionFolderIsInsideTheUsersOwnDataFolder) {
  TempFolder home;
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv data_home("XDG_DATA_HOME", home.path().string());
  auto session = lb::session_folder();
  ASSERT_TRUE(session.ok()) << session.error().message;
  auto data = lb::data_folder();
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(session->parent_path(), *data);
  struct stat info {};
  ASSERT_EQ(stat(session->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(stat(data->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // created private too

  // A folder of that name others can enter is refused, not used.
  chmod(session->c_str(), 0755);
  EXPECT_FALSE(lb::session_folder().ok());
}

TEST(UiScheme, OnlyTheProgramsOwnOriginCounts) {
  EXPECT_EQ(lb::ui_address("index.html"), "larkspan://app/index.html");
  EXPECT_TRUE(lb::is_ui_address("larkspan://app/pick.html"));
  for (const char* other : {"https://example.com/", "larkspan://app.evil/x", "larkspan://application/x",
                            "file:///etc/passwd", "larkspan://app", "about:blank"}) {
    EXPECT_FALSE(lb::is_ui_address(other)) << other;
  }
}
