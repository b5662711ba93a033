#include "instance_guard.h"

#include <gtest/gtest.h>

#include "helper_process.h"
#include "message_pump.h"

namespace larkspan::win32 {
namespace {

TEST(NamedInstanceGuard, ASecondLaunchEndsAndShowsTheRunningCopy) {
  NamedInstanceGuard running(L"larkspan-test-guard");
  int shown = 0;
  auto first = running.acquire([&] { ++shown; });
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);

  // Another process.
  EXPECT_EQ(testing::run_helper(L"second-launch larkspan-test-guard"), 0);
  EXPECT_TRUE(testing::pump_until([&] { return shown == 1; }));

  // Another guard in this process counts the same way.
  NamedInstanceGuard second(L"larkspan-test-guard");
  auto again = second.acquire([] { FAIL() << "the second copy is never called back"; });
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  EXPECT_TRUE(testing::pump_until([&] { return shown == 2; }));

  // A guard of another name is its own first copy.
  NamedInstanceGuard other(L"larkspan-test-guard-other");
  auto alone = other.acquire([] {});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(*alone);
}

}  // namespace
}  // namespace larkspan::win32
