#include "larkspan/store.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace larkspan {
namespace {

constexpr std::int64_t t0 = 1'700'000'000'000;
constexpr std::int64_t day = ms_per_day;

// A store with a clipboard-like counter, so every offer is a new clipboard state.
struct Store {
  History h{1};
  std::uint64_t seq = 100;
  AddOutcome offer(std::string_view text, std::int64_t now = t0, bool opt_out = false) {
    return h.add(text, ++seq, opt_out, now);
  }
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const Item& i : h.items()) out.push_back(i.id);
    return out;
  }
};

AddOutcome refused(Refusal r) { return AddOutcome::refused(r); }

TEST(HistoryAdd, KeepsTextAsCopiedAndAssignsIds) {
  Store s;
  EXPECT_EQ(s.offer("  spaced word \n"), AddOutcome::added(1));
  EXPECT_EQ(s.offer("B"), AddOutcome::added(2));
  ASSERT_EQ(s.h.item_count(), 2u);
  EXPECT_EQ(s.h.items()[0], (Item{2, "B", t0, Kind::Captured}));
  EXPECT_EQ(s.h.items()[1].text, "  spaced word \n");
  EXPECT_EQ(s.h.next_id(), 3u);
}

TEST(HistoryAdd, OneCopyOfEachText) {
  Store s;
  for (const char* t : {"A", "B", "C"}) s.offer(t);  // 3 2 1
  EXPECT_EQ(s.offer("C"), refused(Refusal::already_at_top()));
  EXPECT_EQ(s.offer("B "), AddOutcome::added(4));  // untrimmed comparison
  // A repeat of an older capture brings it to the top, as a new capture of that moment.
  EXPECT_EQ(s.offer("A", t0 + 5), AddOutcome::added(5));
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{5, 4, 3, 2}));
  EXPECT_EQ(s.h.items().front(), (Item{5, "A", t0 + 5, Kind::Captured}));
  // A repeat of a pin leaves the pin where it is, and stores nothing.
  ASSERT_EQ(s.h.pin(2).type, PinResult::Type::Pinned);
  EXPECT_EQ(s.offer("B", t0 + 9), refused(Refusal::already_pinned()));
  EXPECT_EQ(sentence(Refusal::already_pinned()), "Already in your pins");
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{5, 4, 3, 2}));
  EXPECT_EQ(s.h.items().back(), (Item{2, "B", t0, Kind::Pinned}));
  EXPECT_EQ(s.h.next_id(), 6u);
  // The newest item counts whatever its kind.
  s.h.pin(5);
  EXPECT_EQ(s.offer("A"), refused(Refusal::already_at_top()));
}

TEST(HistoryAdd, ARepeatTakesNoRoomAndDropsTheOlderCopiesOfAnOldFile) {
  // With 1,000 captures, a repeat of the oldest drops nothing.
  Store full;
  for (int i = 0; i < 1000; ++i) full.offer("item " + std::to_string(i));
  EXPECT_EQ(full.offer("item 0"), AddOutcome::added(1001));
  EXPECT_EQ(full.h.item_count(), 1000u);
  EXPECT_EQ(full.h.items().back().text, "item 1");

  // A history from before one copy of each text: every capture of the text goes, its pin
  // and other texts stay; a text kept as a lookalike moves instead of being refused.
  History h;
  h.restore({{6, "x", t0, Kind::Captured},
             {5, "4111 1111 1111 1111", t0, Kind::Captured},
             {4, "x", t0, Kind::Captured},
             {3, "y", t0, Kind::Pinned},
             {2, "x", t0, Kind::Captured},
             {1, "y", t0, Kind::Captured}},
            7);
  h.add("new", 1, false, t0);  // the first reading since the start
  EXPECT_EQ(h.add("x", 2, false, t0).type, AddOutcome::Type::Added);
  EXPECT_EQ(h.add("4111 1111 1111 1111", 3, false, t0), AddOutcome::added(9));
  EXPECT_EQ(h.add("y", 4, false, t0), refused(Refusal::already_pinned()));
  std::vector<std::string> texts;
  for (const Item& i : h.items()) texts.push_back(i.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"4111 1111 1111 1111", "x", "new", "y", "y"}));
}

TEST(HistoryAdd, TheFirstReadingSinceTheStartMovesNothingAndSaysNothing) {
  const std::vector<Item> file{
      {3, "newest", t0, Kind::Captured}, {2, "pinned", t0, Kind::Pinned}, {1, "older", t0, Kind::Captured}};
  for (const char* held : {"newest", "pinned", "older"}) {
    History h;
    h.restore(file, 4);
    EXPECT_EQ(h.add(held, 50, false, t0 + 1), AddOutcome::ignored()) << held;
    EXPECT_EQ(h.items(), std::deque<Item>(file.begin(), file.end())) << held;
    EXPECT_EQ(h.last_seen(), LastSeen(Observed{50})) << held;
    // The next copy is the user's.
    EXPECT_EQ(h.add(held, 51, false, t0 + 2).type,
              std::string_view(held) == "older" ? AddOutcome::Type::Added : AddOutcome::Type::Refused)
        << held;
  }
  // A text the history lacks is kept, as any copy.
  History h;
  h.restore(file, 4);
  EXPECT_EQ(h.add("copied while it was not running", 50, false, t0), AddOutcome::added(4));
  // After a first reading without text, a blank one or a write of ours, copies are the user's.
  const std::function<void(History&)> firsts[] = {
      [](History& x) { x.no_text_on_clipboard(49); },
      [](History& x) { x.add(" \n", 49, false, t0); },
      [](History& x) { x.note_own_write("pasted"); },
  };
  for (const auto& first : firsts) {
    History later;
    later.restore(file, 4);
    first(later);
    EXPECT_EQ(later.add("newest", 50, false, t0), refused(Refusal::already_at_top()));
    EXPECT_EQ(later.add("older", 51, false, t0), AddOutcome::added(4));
  }
}

TEST(HistoryAdd, SameSequenceNumberOrOwnWriteIsIgnoredSilently) {
  History h;
  EXPECT_EQ(h.add("4111 1111 1111 1111", 5, false, t0).type, AddOutcome::Type::Refused);
  // The refusal is reported once per clipboard change, even if the text differs.
  EXPECT_EQ(h.add("4111 1111 1111 1111", 5, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.add("other", 5, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.add("other", 6, false, t0), AddOutcome::added(1));

  h.note_own_write("pasted");
  EXPECT_EQ(h.add("pasted", 7, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.add("pasted", 8, false, t0), AddOutcome::ignored());  // until the text changes
  EXPECT_EQ(h.last_seen(), LastSeen(OwnWrite{"pasted"}));
  EXPECT_EQ(h.add("new", 9, false, t0), AddOutcome::added(2));
  EXPECT_EQ(h.last_seen(), LastSeen(Observed{9}));
}

TEST(HistoryAdd, AReadingWhilePausedCountsAsSeenAndABlankOneLeavesTheMarkerAlone) {
  History h;
  h.set_paused(true);
  EXPECT_EQ(h.add("while paused", 1, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.last_seen(), LastSeen(Observed{1}));
  h.set_paused(false);
  EXPECT_EQ(h.add("while paused", 1, false, t0), AddOutcome::ignored());  // not taken after the resume
  EXPECT_EQ(h.add("after", 2, false, t0), AddOutcome::added(1));

  EXPECT_EQ(h.add(" \t\r\n\u3000", 3, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.add("", 4, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.last_seen(), LastSeen(Observed{2}));
}

TEST(HistoryAdd, RulesApplyInTheirOrder) {
  Store s;
  s.offer("4111 1111 newest? no");
  // Size before opt-out, opt-out before duplicate, duplicate before secret.
  EXPECT_EQ(s.offer(std::string(65537, 'x'), t0, true), refused(Refusal::too_big(65537, 65536)));
  EXPECT_EQ(s.offer("4111 1111 newest? no", t0, true), refused(Refusal::opted_out()));
  s.h.add("123456", 999, false, t0);  // a one-time code is refused, not kept
  EXPECT_EQ(s.h.item_count(), 1u);
  // The size of the untrimmed text counts: spaces around one letter are too big, not blank.
  const std::string padded = std::string(35000, ' ') + "a" + std::string(35000, ' ');
  EXPECT_EQ(sentence(s.offer(padded).refusal), "Too big to keep — 68 KB, the limit is 64 KB");
  EXPECT_EQ(s.offer(std::string(65536, 'y')).type, AddOutcome::Type::Added);
  EXPECT_EQ(s.offer(std::string(200000, 'z')), refused(Refusal::too_big(200000, 65536)));
}

TEST(HistoryKeepRefused, ARefusedLookalikeIsKeptOnceWhileItIsOnTheClipboard) {
  History h;
  EXPECT_EQ(h.add("2024", 1, false, t0).refusal.secret.type, SecretKind::Type::OneTimeCode);
  ASSERT_TRUE(h.holds_refused());
  h.no_text_on_clipboard(1);  // a failed read of the same content changes nothing
  EXPECT_EQ(h.add("2024", 1, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.keep_refused(t0 + 5), std::optional<std::uint64_t>(1));
  ASSERT_EQ(h.item_count(), 1u);
  EXPECT_EQ(h.items().front().text, "2024");
  EXPECT_EQ(h.items().front().kind, Kind::Captured);
  EXPECT_EQ(h.items().front().at, t0 + 5);
  EXPECT_EQ(h.keep_refused(t0), std::nullopt);  // once
  // Kept, the same clipboard content is still passed over; the policy is unchanged.
  EXPECT_EQ(h.add("2024", 1, false, t0), AddOutcome::ignored());
  EXPECT_EQ(h.add("123456", 2, false, t0).type, AddOutcome::Type::Refused);
}

TEST(HistoryKeepRefused, NothingToKeepOnceTheClipboardChanged) {
  struct Case {
    const char* what;
    std::function<void(History&)> change;
  } cases[] = {
      {"another text", [](History& h) { h.add("hello", 2, false, t0); }},
      {"a blank text", [](History& h) { h.add("  ", 2, false, t0); }},
      {"another refused text that is no secret", [](History& h) { h.add("x", 2, true, t0); }},
      {"a reading while paused",
       [](History& h) {
         h.set_paused(true);
         h.add("hello", 2, false, t0);
       }},
      {"no text at a new sequence number", [](History& h) { h.no_text_on_clipboard(2); }},
      {"the program's own write", [](History& h) { h.note_own_write("pasted"); }},
  };
  for (const Case& c : cases) {
    History h;
    h.add("4111 1111 1111 1111", 1, false, t0);
    ASSERT_TRUE(h.holds_refused()) << c.what;
    c.change(h);
    EXPECT_FALSE(h.holds_refused()) << c.what;
    EXPECT_EQ(h.keep_refused(t0), std::nullopt) << c.what;
  }
}

TEST(HistoryKeepRefused, OnlySecretLookalikesAreHeld) {
  History h;
  h.add(std::string(65537, 'x'), 1, false, t0);
  EXPECT_FALSE(h.holds_refused());
  h.add("hello", 2, true, t0);
  EXPECT_FALSE(h.holds_refused());
  h.add("hello", 3, false, t0);
  h.add("hello", 4, false, t0);  // already at the top
  EXPECT_FALSE(h.holds_refused());
  // The newest refusal replaces an older one.
  h.add("123456", 5, false, t0);
  h.add("654321", 6, false, t0);
  EXPECT_EQ(h.keep_refused(t0), std::optional<std::uint64_t>(2));
  EXPECT_EQ(h.items().front().text, "654321");
}

// The latest refusal stays for the window until the clipboard changes, however late the
// window opens; a refusal of any kind counts for the tray until the window has shown it.
TEST(HistoryLastRefusal, LastsUntilTheClipboardChanges) {
  struct Case {
    const char* what;
    std::function<void(History&)> change;
    bool lasts;
  } cases[] = {
      {"the same reading again, much later",
       [](History& h) { h.add("4111 1111 1111 1111", 1, false, t0 + 60'000); }, true},
      {"no text, same content", [](History& h) { h.no_text_on_clipboard(1); }, true},
      {"another text", [](History& h) { h.add("hello", 2, false, t0); }, false},
      {"no text at a new sequence number", [](History& h) { h.no_text_on_clipboard(2); }, false},
      {"the program's own write", [](History& h) { h.note_own_write("pasted"); }, false},
      {"kept anyway", [](History& h) { (void)h.keep_refused(t0); }, false},
  };
  for (const Case& c : cases) {
    History h;
    EXPECT_FALSE(h.last_refusal()) << c.what;
    const Refusal why = h.add("4111 1111 1111 1111", 1, false, t0).refusal;
    ASSERT_EQ(h.last_refusal(), std::optional<Refusal>(why)) << c.what;
    c.change(h);
    EXPECT_EQ(h.last_refusal().has_value(), c.lasts) << c.what;
  }
  // A refusal that cannot be kept lasts the same way, and the next one replaces it.
  History h;
  h.add(std::string(65537, 'x'), 1, false, t0);
  EXPECT_EQ(h.last_refusal()->type, Refusal::Type::TooBig);
  h.add("hello", 2, true, t0);
  EXPECT_EQ(h.last_refusal()->type, Refusal::Type::OptedOut);
  EXPECT_EQ(h.refusals_unseen(), 2u);
  h.mark_refusals_seen();
  EXPECT_EQ(h.refusals_unseen(), 0u);
  EXPECT_TRUE(h.last_refusal());  // seen, but still the latest
}

TEST(HistoryTrim, KeepsTheNewestThousandCapturesAndEveryPin) {
  Store s;
  s.offer("pinned old");
  s.h.pin(1);
  for (int i = 0; i < 1000; ++i) s.offer("item " + std::to_string(i));
  EXPECT_EQ(s.h.item_count(), 1001u);
  EXPECT_EQ(s.h.items().back().id, 1u);  // the pin stays at the back
  s.offer("one more");
  EXPECT_EQ(s.h.item_count(), 1001u);
  EXPECT_EQ(s.h.text_of(2), std::nullopt);  // the oldest capture went
  EXPECT_EQ(s.h.items().back().id, 1u);
  EXPECT_EQ(s.h.items()[s.h.item_count() - 2].id, 3u);
}

TEST(HistoryPin, ResultsAndTheCap) {
  Store s;
  for (int i = 0; i < 501; ++i) s.offer("t" + std::to_string(i));
  for (std::uint64_t id = 1; id <= 500; ++id) ASSERT_EQ(s.h.pin(id).type, PinResult::Type::Pinned);
  EXPECT_EQ(s.h.pin(501), (PinResult{PinResult::Type::Full, 500}));
  EXPECT_EQ(s.h.pin(7).type, PinResult::Type::AlreadyPinned);
  EXPECT_EQ(s.h.pin(9999).type, PinResult::Type::NotFound);
  EXPECT_EQ(s.h.items().front().kind, Kind::Captured);
  EXPECT_TRUE(s.h.unpin(7, t0));
  EXPECT_EQ(s.h.pin(501).type, PinResult::Type::Pinned);
  EXPECT_FALSE(s.h.unpin(7, t0));  // already a capture
  EXPECT_FALSE(s.h.unpin(9999, t0));
}

TEST(HistoryUnpin, RestartsTheClockInPlace) {
  Store s;
  s.offer("a", t0);
  s.offer("b", t0);
  s.h.pin(1);
  const std::int64_t later = t0 + 40 * day;
  s.h.expire(later);  // "b" expires, the pinned "a" stays
  ASSERT_EQ(s.ids(), (std::vector<std::uint64_t>{1}));
  s.offer("c", later);
  EXPECT_TRUE(s.h.unpin(1, later));
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(s.h.items()[1].at, later);
  EXPECT_EQ(s.h.expire(later + day - 1), 0u);
  EXPECT_EQ(s.h.expire(later + day), 2u);
}

TEST(HistoryUnpin, CanLeaveOneOverTheCapUntilTheNextAdd) {
  Store s;
  s.offer("pinned");
  s.h.pin(1);
  for (int i = 0; i < 1000; ++i) s.offer("x" + std::to_string(i));
  s.h.unpin(1, t0);
  EXPECT_EQ(s.h.item_count(), 1001u);
  s.offer("next");
  EXPECT_EQ(s.h.item_count(), 1000u);
  EXPECT_FALSE(s.h.text_of(1));  // it lay at the very back
}

TEST(HistoryExpire, BoundariesFutureItemsAndPins) {
  History h(1);
  h.restore({{1, "future", t0 + day * 10, Kind::Captured},
             {2, "edge", t0 - day, Kind::Captured},
             {3, "young", t0 - day + 1, Kind::Captured},
             {4, "old pin", 0, Kind::Pinned},
             {5, "ancient", std::numeric_limits<std::int64_t>::min(), Kind::Captured}},
            6);
  EXPECT_EQ(h.expire(t0), 2u);
  EXPECT_TRUE(h.text_of(1) && h.text_of(3) && h.text_of(4));
  h.set_keep_days(30);
  EXPECT_EQ(h.keep_ms(), 30 * day);
  EXPECT_EQ(h.expire(t0 + day * 11), 0u);
  EXPECT_EQ(h.expire(t0 + day * 40), 2u);
  EXPECT_EQ(h.expire(std::numeric_limits<std::int64_t>::max()), 0u);  // only the pin left
}

TEST(HistoryRemoveClear, IdsAreNeverReused) {
  Store s;
  EXPECT_EQ(s.h.clear(), 0u);
  s.offer("a");
  s.offer("b");
  s.h.pin(1);
  EXPECT_TRUE(s.h.remove(1));
  EXPECT_FALSE(s.h.remove(1));
  EXPECT_EQ(s.h.text_of(2), "b");
  EXPECT_EQ(s.h.clear(), 1u);
  EXPECT_EQ(s.offer("c"), AddOutcome::added(3));
}

TEST(HistoryPutBack, ARemovedItemReturnsToItsPlaceWithItsPinAndTime) {
  Store s;
  for (const char* t : {"a", "b", "c", "d"}) s.offer(t, t0 - 1000);
  s.h.pin(2);
  auto removed = s.h.take(2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->index, 2u);
  EXPECT_EQ(removed->followed_by, 1u);
  s.offer("e");  // a copy in between goes on top and stays there
  EXPECT_EQ(s.h.put_back({*removed}, t0), 1u);
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(s.h.items()[3], (Item{2, "b", t0 - 1000, Kind::Pinned}));
  // Back once only: an id the store holds is not put back twice.
  EXPECT_EQ(s.h.put_back({*removed}, t0), 0u);
  EXPECT_EQ(s.h.item_count(), 5u);
}

TEST(HistoryPutBack, AClearedStoreComesBackBehindNewerCopiesInItsOrder) {
  Store s;
  for (const char* t : {"a", "b", "c"}) s.offer(t);
  s.h.pin(1);
  Removed all = s.h.take_all();
  EXPECT_EQ(s.h.item_count(), 0u);
  s.offer("new");
  EXPECT_EQ(s.h.put_back(all, t0), 3u);
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{4, 3, 2, 1}));
  EXPECT_EQ(s.h.items().back().kind, Kind::Pinned);
}

TEST(HistoryPutBack, WhenTheNextItemIsGoneTheOldPositionServes) {
  Store s;
  for (const char* t : {"a", "b", "c", "d"}) s.offer(t);  // 4 3 2 1
  auto removed = s.h.take(3);                             // was at 1, before 2
  s.h.remove(2);
  EXPECT_EQ(s.h.put_back({*removed}, t0), 1u);
  EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{4, 3, 1}));
}

TEST(HistoryPutBack, ATextCopiedAgainSinceTheRemovalIsThereOnce) {
  // A capture stays out; the copy made since keeps the top.
  {
    Store s;
    for (const char* t : {"a", "b", "c"}) s.offer(t);  // 3 2 1
    auto removed = s.h.take(2);
    s.offer("b");
    EXPECT_EQ(s.h.put_back({*removed}, t0), 0u);
    EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{4, 3, 1}));
  }
  // A pin comes back to its place and the capture goes.
  {
    Store s;
    for (const char* t : {"a", "b", "c"}) s.offer(t);
    s.h.pin(2);
    auto removed = s.h.take(2);
    s.offer("b");
    EXPECT_EQ(s.h.put_back({*removed}, t0), 1u);
    EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{3, 2, 1}));
    EXPECT_EQ(s.h.items()[1].kind, Kind::Pinned);
  }
  // After a clear: everything else comes back behind the new copy.
  {
    Store s;
    for (const char* t : {"a", "b", "c"}) s.offer(t);
    Removed all = s.h.take_all();
    s.offer("a");
    EXPECT_EQ(s.h.put_back(all, t0), 2u);
    EXPECT_EQ(s.ids(), (std::vector<std::uint64_t>{4, 3, 2}));
  }
}

TEST(HistoryKeepRefused, ATextPinnedAgainMeanwhileIsKeptAsThatPin) {
  History h;
  h.add("first", 1, false, t0);
  EXPECT_EQ(h.add("2024", 2, false, t0).type, AddOutcome::Type::Refused);
  h.put_back({RemovedItem{Item{7, "2024", t0 - 5, Kind::Pinned}, 0, 0}}, t0);
  EXPECT_EQ(h.keep_refused(t0), std::optional<std::uint64_t>(7));
  EXPECT_EQ(h.item_count(), 2u);
}

TEST(HistoryPutBack, TheLimitsStillHold) {
  // Pins beyond the cap come back as fresh captures.
  {
    Store s;
    for (int i = 0; i < 501; ++i) s.offer("t" + std::to_string(i), t0 - 5000);
    for (std::uint64_t id = 1; id <= 500; ++id) s.h.pin(id);
    auto removed = s.h.take(1);
    ASSERT_EQ(s.h.pin(501).type, PinResult::Type::Pinned);
    EXPECT_EQ(s.h.put_back({*removed}, t0), 1u);
    EXPECT_EQ(s.h.items().back(), (Item{1, "t0", t0, Kind::Captured}));
  }
  // An expired capture does not come back, and only the newest 1,000 captures stay.
  {
    Store s;
    s.offer("old", t0 - day - 10);
    s.offer("oldest kept", t0 - day + 1000);
    Removed all = s.h.take_all();
    for (int i = 0; i < 1000; ++i) s.offer("n" + std::to_string(i), t0);
    EXPECT_EQ(s.h.put_back(all, t0), 0u);
    EXPECT_EQ(s.h.item_count(), 1000u);
    EXPECT_EQ(s.h.text_of(2), std::nullopt);
  }
}

}  // namespace
}  // namespace larkspan
