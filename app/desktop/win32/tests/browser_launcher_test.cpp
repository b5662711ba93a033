#include "browser_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helper_process.h"
#include "text.h"
#include "temp_folder.h"

namespace larkspan::win32 {
namespace {

// How the system splits "program <quoted>" back into arguments.
std::vector<std::wstring> split_command_line(const std::wstring& line) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &argc);
  std::vector<std::wstring> out(argv, argv + argc);
  ::LocalFree(argv);
  return out;
}

TEST(QuoteArgument, EveryAddressComesBackAsExactlyOneArgument) {
  for (std::wstring address :
       {L"https://example.com/#scan=a%20b", L"https://example.com/a b c", L"https://example.com/path\\",
        L"https://example.com/x\\\\", L"https://example.com/a\\b&c|d^e<f>g%PATH%",
        L"https://example.com/\u00fc\u65e5", L"https://example.com/ --flag"}) {
    const auto quoted = quote_argument(address);
    ASSERT_TRUE(quoted);
    EXPECT_EQ(split_command_line(L"program.exe " + *quoted),
              (std::vector<std::wstring>{L"program.exe", address}));
  }
}

TEST(QuoteArgument, RefusesQuotationMarksAndControlCharacters) {
  for (const std::wstring& address : std::vector<std::wstring>{
           L"https://example.com/\" evil", L"https://example.com/a\nb", L"https://example.com/\t",
           std::wstring(L"https://x/\0y", 12), L"https://example.com/\x7f"}) {
    EXPECT_EQ(quote_argument(address), std::nullopt);
  }
}

TEST(RundllLauncher, StartsTheHandlerWithTheAddressAsOneArgument) {
  const auto record = std::filesystem::temp_directory_path() / L"larkspan-launcher-args.txt";
  std::filesystem::remove(record);
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LARKSPAN_TEST_ARGS_FILE", record.c_str()));

  RundllLauncher launcher(testing::helper_path().wstring());
  const std::string address = "https://example.com/studio#qr=a%20b c\\ \"x\"";
  EXPECT_FALSE(launcher.launch(address));  // a quotation mark: refused, nothing started
  EXPECT_FALSE(launcher.launch("https://example.com/\n--new-window"));

  const std::string good = "https://example.com/studio#qr=a b&c\\";
  ASSERT_TRUE(launcher.launch(good));
  std::string recorded;
  for (int i = 0; i < 200 && recorded.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    recorded = larkspan::testing::read_bytes(record);
  }
  EXPECT_EQ(recorded, "url.dll,FileProtocolHandler\n" + good + "\n");
  ::SetEnvironmentVariableW(L"LARKSPAN_TEST_ARGS_FILE", nullptr);
  std::filesystem::remove(record);
}

TEST(RundllLauncher, FalseWhenTheProgramCannotStart) {
  RundllLauncher launcher(L"C:\\does\\not\\exist.exe");
  EXPECT_FALSE(launcher.launch("https://example.com/"));
}

}  // namespace
}  // namespace larkspan::win32
