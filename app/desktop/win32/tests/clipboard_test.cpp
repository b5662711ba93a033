#include "clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "handles.h"
#include "helper_process.h"
#include "larkspan/watcher.h"

namespace larkspan::win32 {
namespace {

using testing::run_helper;
using testing::start_helper;

// Places a raw block on the clipboard as CF_UNICODETEXT, exactly as given (slack,
// missing terminator, lone surrogates), plus optional registered formats.
void put_raw(const std::wstring& block_content, std::initializer_list<const wchar_t*> formats = {}) {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, block_content.size() * sizeof(wchar_t));
  std::memcpy(::GlobalLock(block), block_content.data(), block_content.size() * sizeof(wchar_t));
  ::GlobalUnlock(block);
  ::SetClipboardData(CF_UNICODETEXT, block);
  for (const wchar_t* name : formats) {
    ::SetClipboardData(::RegisterClipboardFormatW(name), ::GlobalAlloc(GMEM_MOVEABLE, 4));
  }
  ::CloseClipboard();
}

std::wstring raw_unicode_text() {
  std::wstring out;
  if (!::OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    GlobalLockGuard<const wchar_t> lock(data);
    if (lock.data() != nullptr) out = lock.data();
  }
  ::CloseClipboard();
  return out;
}

// The text of a reading as the watcher takes it (cut at the first NUL, repaired).
std::optional<std::string> text_of(Win32Clipboard& clipboard) {
  Reading reading = clipboard.read();
  if (!reading.text) return std::nullopt;
  return clipboard_text(*reading.text);
}

bool opted_out(Win32Clipboard& clipboard) { return clipboard.read().opt_out; }

void put_bitmap_only() {
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  HDC screen = ::GetDC(nullptr);
  ::SetClipboardData(CF_BITMAP, ::CreateCompatibleBitmap(screen, 4, 4));
  ::ReleaseDC(nullptr, screen);
  ::CloseClipboard();
}

TEST(Win32Clipboard, ReadsTextUpToTheFirstNulWhateverSlackFollows) {
  Win32Clipboard clipboard;
  struct Case {
    std::wstring block;
    std::string text;
  } cases[] = {
      {std::wstring(L"plain\0", 6), "plain"},
      {std::wstring(L"line one\r\n\ttab  \0garbage after\0\0\0", 34), "line one\r\n\ttab  "},
      {std::wstring(L"caf\u00e9 \u65e5\u672c \U0001F600\0\0\0\0", 15),
       "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
      {std::wstring(L"lone \xD800 high\0", 12), "lone \xef\xbf\xbd high"},
      {std::wstring(L"lone \xDC00\0", 7), "lone \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    put_raw(c.block);
    EXPECT_EQ(text_of(clipboard), c.text);
  }
}

TEST(Win32Clipboard, NoTextWhenTheClipboardHoldsSomethingElseOrNothing) {
  Win32Clipboard clipboard;
  put_bitmap_only();
  EXPECT_EQ(text_of(clipboard), std::nullopt);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  ::CloseClipboard();
  EXPECT_EQ(text_of(clipboard), std::nullopt);
}

TEST(Win32Clipboard, EachOptOutFormatCountsWhateverItHolds) {
  Win32Clipboard clipboard;
  put_raw(std::wstring(L"secret\0", 7));
  EXPECT_FALSE(opted_out(clipboard));
  for (const wchar_t* name : opt_out_format_names) {
    put_raw(std::wstring(L"secret\0", 7), {name});
    EXPECT_TRUE(opted_out(clipboard)) << static_cast<const void*>(name);
  }
  put_raw(std::wstring(L"secret\0", 7), {L"Some Other Private Format"});
  EXPECT_FALSE(opted_out(clipboard));
}

TEST(Win32Clipboard, WritesPlainUnicodeTextWithoutMarkers) {
  Win32Clipboard clipboard;
  const std::optional<std::uint32_t> before = clipboard.sequence();
  ASSERT_TRUE(before);
  ASSERT_TRUE(clipboard.write_text("\xc3\xa9t\xc3\xa9\n\t\xf0\x9f\x98\x80 end "));
  EXPECT_EQ(raw_unicode_text(), L"\u00e9t\u00e9\n\t\U0001F600 end ");
  EXPECT_NE(clipboard.sequence(), before);
  EXPECT_EQ(clipboard.read().seq, clipboard.sequence()) << "a reading carries the counter of its text";
  EXPECT_FALSE(opted_out(clipboard));
  EXPECT_EQ(text_of(clipboard), "\xc3\xa9t\xc3\xa9\n\t\xf0\x9f\x98\x80 end ");

  ASSERT_TRUE(clipboard.write_text(""));
  EXPECT_EQ(raw_unicode_text(), L"");
  EXPECT_EQ(text_of(clipboard), "");
}

TEST(Win32Clipboard, ReadsTextAndMarkersWrittenByAnotherProcess) {
  Win32Clipboard clipboard;
  ASSERT_EQ(run_helper(L"write \"from the helper \u00fc\""), 0);
  EXPECT_EQ(text_of(clipboard), "from the helper \xc3\xbc");
  EXPECT_FALSE(opted_out(clipboard));

  ASSERT_EQ(run_helper(L"write password CanIncludeInClipboardHistory"), 0);
  EXPECT_EQ(text_of(clipboard), "password");
  EXPECT_TRUE(opted_out(clipboard));
}

TEST(Win32Clipboard, TellsOfEveryChangeOnTheMessageLoopUntilTheListenerIsRemoved) {
  Win32Clipboard clipboard;
  int changes = 0;
  EXPECT_FALSE(clipboard.notifies_changes());
  clipboard.notify_changes([&] { ++changes; });
  EXPECT_TRUE(clipboard.notifies_changes());  // the watcher's tick may now be long
  // The notification is a message to this thread's window: pump until it comes.
  auto pump_until = [&](int count, DWORD ms = 20000) {
    const DWORD deadline = ::GetTickCount() + ms;
    while (changes < count && ::GetTickCount() < deadline) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
      ::Sleep(10);
    }
    return changes >= count;
  };
  ASSERT_EQ(run_helper(L"write \"copied in another process\""), 0);
  EXPECT_TRUE(pump_until(1)) << "no change notification for another process's copy";
  clipboard.notify_changes({});
  EXPECT_FALSE(clipboard.notifies_changes());
  const int before = changes;
  put_raw(L"after the end");
  pump_until(before + 1, 500);  // nothing should come; the pump gives it the chance
  EXPECT_EQ(changes, before);
}

TEST(Win32Clipboard, GivesUpWhileAnotherProcessHoldsTheClipboard) {
  Win32Clipboard clipboard;
  ASSERT_TRUE(clipboard.write_text("before"));
  UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, L"larkspan-test-clipboard-ready"));
  UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, L"larkspan-test-clipboard-release"));
  UniqueHandle holder = start_helper(L"hold larkspan-test-clipboard-ready larkspan-test-clipboard-release");
  ASSERT_TRUE(holder);
  ASSERT_EQ(::WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);

  EXPECT_EQ(text_of(clipboard), std::nullopt);
  Status write = clipboard.write_text("during");
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, clipboard_held_error);

  ::SetEvent(release.get());
  ASSERT_EQ(::WaitForSingleObject(holder.get(), 20000), WAIT_OBJECT_0);
  EXPECT_EQ(text_of(clipboard), "before");
  EXPECT_TRUE(clipboard.write_text("after"));
  EXPECT_EQ(text_of(clipboard), "after");
}

}  // namespace
}  // namespace larkspan::win32
