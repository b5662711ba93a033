#include "instance_guard.h"

#include <gtest/gtest.h>

#include "helper_process.h"
#include "message_pump.h"
#include "temp_folder.h"

namespace larkspan::win32 {
namespace {

TEST(NamedInstanceGuard, ASecondLaunchEndsAndShowsTheRunningCopy) {
  larkspan::testing::TempFolder scratch;
  const auto data = scratch.path() / L"data";
  NamedInstanceGuard running(L"larkspan-test-guard", data);
  int shown = 0;
  auto first = running.acquire([&] { ++shown; });
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  // The data folder is made for its lock.
  EXPECT_TRUE(std::filesystem::is_directory(data));

  // Another process of this session.
  EXPECT_EQ(testing::run_helper(L"second-launch larkspan-test-guard \"" + data.wstring() + L"\""), 0);
  EXPECT_TRUE(testing::pump_until([&] { return shown == 1; }));

  // Another guard in this process counts the same way.
  NamedInstanceGuard second(L"larkspan-test-guard", data);
  auto again = second.acquire([] { FAIL() << "the second copy is never called back"; });
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_TRUE(testing::pump_until([&] { return shown == 2; }));

  // A guard of another name and another folder is its own first copy.
  NamedInstanceGuard other(L"larkspan-test-guard-other", scratch.path() / L"other");
  auto alone = other.acquire([] {});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(*alone);
}

// A copy in another session of the same user has a session mutex of its own (the
// `Local\` namespace is per session) and no window this session can find, but the same
// data folder: a guard of another name stands in for it.
TEST(NamedInstanceGuard, ACopyInAnotherSessionOfTheSameFolderNeverStarts) {
  larkspan::testing::TempFolder scratch;
  const auto data = scratch.path() / L"data";
  NamedInstanceGuard running(L"larkspan-test-session-one", data);
  auto first = running.acquire([] {});
  ASSERT_TRUE(first);
  ASSERT_TRUE(*first);

  // Another process: it cannot reach the running copy, and leaves all the same.
  EXPECT_EQ(testing::run_helper(L"second-launch larkspan-test-session-two \"" + data.wstring() + L"\""), 0);
  NamedInstanceGuard second(L"larkspan-test-session-two", data);
  auto again = second.claim();
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_TRUE(second.running_elsewhere()) << "no window of this session to tell";
  // It asks once, and answers the same afterwards.
  auto later = second.acquire([] {});
  ASSERT_TRUE(later);
  EXPECT_FALSE(*later);
}

TEST(NamedInstanceGuard, TheFolderIsFreeAgainOnceTheRunningCopyHasEnded) {
  larkspan::testing::TempFolder scratch;
  const auto data = scratch.path() / L"data";
  {
    NamedInstanceGuard ended(L"larkspan-test-ended", data);
    auto first = ended.claim();
    ASSERT_TRUE(first);
    ASSERT_TRUE(*first);
  }
  NamedInstanceGuard next(L"larkspan-test-ended-next", data);
  auto first = next.claim();
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
}

}  // namespace
}  // namespace larkspan::win32
