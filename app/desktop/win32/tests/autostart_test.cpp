#include "autostart.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "handles.h"

namespace larkspan::win32 {
namespace {

// What the Run key holds under the program's value: type, byte count and data.
struct RunValue {
  DWORD type = 0;
  DWORD bytes = 0;
  std::wstring data;
};

std::optional<RunValue> read_run_value() {
  RegistryKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, run_key_path, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  RunValue value;
  wchar_t buffer[1024] = {};
  value.bytes = sizeof buffer;
  if (::RegQueryValueExW(key.get(), run_value_name, nullptr, &value.type, reinterpret_cast<BYTE*>(buffer),
                         &value.bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.data = buffer;
  return value;
}

class RunKeyAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Run key exists on every Windows installation; a fresh Wine prefix may lack it.
    RegistryKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, run_key_path, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                key.out(), nullptr),
              ERROR_SUCCESS);
    ::RegDeleteValueW(key.get(), run_value_name);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(RunKeyAutostartTest, OnWritesTheQuotedPathAndOffDeletesIt) {
  RunKeyAutostart autostart(L"C:\\Program Files\\Larkspan\\larkspan.exe");
  EXPECT_EQ(autostart.state(), false);
  // Off when already off succeeds.
  ASSERT_TRUE(autostart.set(false));
  EXPECT_EQ(autostart.state(), false);

  ASSERT_TRUE(autostart.set(true));
  EXPECT_EQ(autostart.state(), true);
  auto value = read_run_value();
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value->data, L"\"C:\\Program Files\\Larkspan\\larkspan.exe\"");
  EXPECT_EQ(value->bytes, (value->data.size() + 1) * sizeof(wchar_t));  // NUL counted

  // On again after the program moved: the entry follows.
  RunKeyAutostart moved(L"D:\\Tools\\larkspan.exe");
  ASSERT_TRUE(moved.set(true));
  EXPECT_EQ(read_run_value()->data, L"\"D:\\Tools\\larkspan.exe\"");

  ASSERT_TRUE(autostart.set(false));
  EXPECT_EQ(autostart.state(), false);
  EXPECT_FALSE(read_run_value());
}

TEST_F(RunKeyAutostartTest, AnyValueOfThatNameReadsAsOnAndTheRunningPathIsUsed) {
  RegistryKey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, run_key_path, 0, KEY_SET_VALUE, key.out()), ERROR_SUCCESS);
  const wchar_t other[] = L"\"E:\\elsewhere\\other.exe\"";
  ASSERT_EQ(::RegSetValueExW(key.get(), run_value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                             sizeof other),
            ERROR_SUCCESS);
  RunKeyAutostart autostart;
  EXPECT_EQ(autostart.state(), true);

  ASSERT_TRUE(autostart.set(true));
  const auto own = running_program_path();
  ASSERT_TRUE(own);
  EXPECT_NE(own->find(L"win32_tests.exe"), std::wstring::npos);
  EXPECT_EQ(read_run_value()->data, L"\"" + *own + L"\"");
}

TEST_F(RunKeyAutostartTest, WithoutTheRunKeyTheStateIsUndeterminedAndChangesFail) {
  ASSERT_EQ(::RegDeleteKeyW(HKEY_CURRENT_USER, run_key_path), ERROR_SUCCESS);
  RunKeyAutostart autostart(L"C:\\larkspan.exe");
  EXPECT_EQ(autostart.state(), std::nullopt);
  EXPECT_FALSE(autostart.set(true));
  EXPECT_FALSE(autostart.set(false));
  EXPECT_EQ(autostart.failure_sentence(), "Windows did not accept that change.");
}

}  // namespace
}  // namespace larkspan::win32
