// The dispatcher: every command of the pages is known, and arguments that are missing,
// of the wrong type or unreadable are refused with one sentence before any body runs.
#include <gmock/gmock.h>

#include "commands/args.h"
#include "program_fixture.h"

namespace larkspan::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(Dispatch, EveryCommandOfThePagesIsRegistered) {
  DataFolder folder;
  Program program(folder);
  for (const char* name :
       {"clip_list",     "clip_paste",         "clip_pin",       "clip_unpin",    "clip_remove",
        "clip_clear",    "clip_pause",         "clip_keep",      "clip_state",    "clip_open",
        "clip_close",    "clip_drag",          "clip_win_pos",   "clip_win_move", "clip_win_min",
        "clip_win_max",  "clip_win_full",      "clip_win_state", "settings_get",  "settings_set",
        "autostart_set", "open_accessibility", "update_check",   "update_open",   "pick_fit",
        "pick_choose",   "pick_cancel",        "pick_step",      "pick_hover",    "pick_all"}) {
    EXPECT_TRUE(program.app().commands.has(name)) << name;
  }
}

TEST(Dispatch, UnknownCommandIsASentenceAndOddNamesAreNotEchoedWhole) {
  DataFolder folder;
  Program program(folder);
  auto reply = program.call("clip_explode");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "There is no command named clip_explode.");

  auto odd = program.call(std::string(500, 'x') + "\n\xff");
  ASSERT_FALSE(odd.ok());
  EXPECT_LT(odd.error().message.size(), 100u);
}

// The road of a command that blocks: the call returns at once, the body runs on a
// thread of its own, and the answer reaches the page only when the main thread hands it
// back; the others answer during the call.
TEST(Dispatch, ABlockingCommandAnswersFromItsThreadThroughTheMainThread) {
  DataFolder folder;
  Program program(folder);
  program.platform().http.serve(200, R"({"version":"9.0.0"})");
  auto& handlers = program.platform().shell.handlers();

  std::vector<platform::CommandReply> replies;
  auto keep = [&](const platform::CommandReply& r) { replies.push_back(r); };
  handlers.command("clip_state", "{}", "clip", keep);
  EXPECT_EQ(replies.size(), 1u) << "answered during the call";

  handlers.command("update_check", "{}", "clip", keep);
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_TRUE(program.platform().http.requests().empty()) << "the body waits for its thread";
  program.platform().threads.run_started("command");
  EXPECT_EQ(program.platform().http.requests().size(), 1u);
  EXPECT_EQ(replies.size(), 1u) << "the answer waits for the main thread";
  program.platform().shell.run_posted();
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_TRUE(replies[1].ok());
  EXPECT_EQ((*replies[1])["latest"], "9.0.0");
}

TEST(Dispatch, ABlockingCommandWhoseThreadCannotStartOrOutlivesTheProgram) {
  DataFolder folder;
  Program program(folder);
  auto& handlers = program.platform().shell.handlers();
  std::vector<platform::CommandReply> replies;
  auto keep = [&](const platform::CommandReply& r) { replies.push_back(r); };

  program.platform().threads.refuse = "command";
  handlers.command("update_check", "{}", "clip", keep);
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_FALSE(replies[0].ok());
  EXPECT_EQ(replies[0].error().message, "The program could not start that request.");

  // A thread that only gets going once the program has ended answers nothing and
  // touches nothing of it.
  program.platform().threads.refuse.reset();
  handlers.command("update_check", "{}", "clip", keep);
  auto& started = program.platform().threads.started();
  ASSERT_EQ(started.back().name, "command");
  std::function<void()> late = std::move(started.back().body);
  started.pop_back();
  program.end();
  late();
  program.platform().shell.run_posted();
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_TRUE(program.platform().http.requests().empty());
}

struct BadCall {
  const char* command;
  const char* args;
  const char* expected;  // the sentence, or a part of it
};

// How a case is named in the test's output: the call itself.
void PrintTo(const BadCall& c, std::ostream* out) { *out << c.command << " " << c.args; }

// A history that holds one item, so that a body that ran by mistake would show.
class BadArguments : public ::testing::TestWithParam<BadCall> {};

TEST_P(BadArguments, AreRefusedWithOneSentenceAndChangeNothing) {
  const BadCall& c = GetParam();
  DataFolder folder;
  Program program(folder);
  program.copy("one item");
  program.tick();
  (void)program.events();
  const std::string file_before = folder.read("history.json");

  auto reply = program.call(c.command, c.args);
  ASSERT_FALSE(reply.ok()) << c.command << " " << c.args;
  EXPECT_THAT(reply.error().message, HasSubstr(c.expected));
  EXPECT_THAT(reply.error().message, HasSubstr(c.command));
  EXPECT_TRUE(reply.error().message.ends_with(".")) << reply.error().message;

  EXPECT_THAT(program.event_names(), IsEmpty());
  EXPECT_EQ(folder.read("history.json"), file_before);
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
  EXPECT_EQ(program.ok("clip_state")["paused"], false);
  EXPECT_EQ(program.platform().clipboard.state().writes, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(
        BadCall{"clip_pin", "{}", "The command clip_pin needs the argument id."},
        BadCall{"clip_pin", R"({"id":"1"})",
                "The argument id of the command clip_pin must be an unsigned 64-bit integer."},
        BadCall{"clip_pin", R"({"id":-1})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_pin", R"({"id":1.5})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_pin", R"({"id":1.0})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_pin", R"({"id":null})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_pin", R"({"id":18446744073709551616})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_pin", R"({"id":1e400})", "could not be read"},
        BadCall{"clip_remove", R"({"Id":1})", "needs the argument id"},
        BadCall{"clip_unpin", R"({"id":[1]})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_paste", R"({"id":true})", "must be an unsigned 64-bit integer"},
        BadCall{"clip_list", "{}", "The command clip_list needs the argument query."},
        BadCall{"clip_list", R"({"query":5})", "The argument query of the command clip_list must be a text."},
        BadCall{"clip_pause", R"({"on":"true"})",
                "The argument on of the command clip_pause must be true or false."},
        BadCall{"clip_pause", R"({"on":1})", "must be true or false"},
        BadCall{"clip_open", R"({"id":1})", "needs the argument action"},
        BadCall{"clip_open", R"({"id":1,"action":7})", "must be a text"},
        BadCall{"settings_set", "{}", "needs the argument patch"},
        BadCall{"settings_set", R"({"patch":"hotkey"})",
                "The argument patch of the command settings_set must be an object."},
        BadCall{"autostart_set", R"({"on":null})", "must be true or false"},
        // The bubble's commands: w/h numbers, i a non-negative index, d signed 32-bit.
        BadCall{"pick_fit", R"({"w":300})", "The command pick_fit needs the argument h."},
        BadCall{"pick_fit", R"({"w":"300","h":40})",
                "The argument w of the command pick_fit must be a number."},
        BadCall{"pick_choose", R"({"i":-1})", "must be a non-negative whole number"},
        BadCall{"pick_hover", R"({"i":0.5})", "must be a non-negative whole number"},
        BadCall{"pick_step", R"({"d":2147483648})", "must be a signed 32-bit integer"},
        BadCall{"pick_step", "{}", "needs the argument d"},
        // The text itself: not an object, not JSON, and what strict reading refuses.
        BadCall{"clip_clear", "[]", "The arguments of the command clip_clear must be a JSON object."},
        BadCall{"clip_clear", "null", "must be a JSON object"},
        BadCall{"clip_clear", "{", "could not be read"},
        BadCall{"clip_pin", R"({"id":1,"id":2})", "could not be read"},
        BadCall{"clip_list", "{\"query\":\"\xc3\x28\"}", "could not be read"},
        BadCall{"clip_pause", R"({"on":true} x)", "could not be read"},
        BadCall{"clip_list",
                "{\"query\":\"\",\"deep\":"
                "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
                "could not be read"}));

TEST(Dispatch, UnknownArgumentMembersAreIgnoredAndEmptyTextMeansNoArguments) {
  DataFolder folder;
  Program program(folder);
  EXPECT_EQ(program.ok("clip_clear", R"({"extra":{"nested":[1,2,3]}})"), 0);
  EXPECT_EQ(program.ok("clip_clear", ""), 0);
}

TEST(Args, SignedThirtyTwoBitRange) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  for (const Case& c : {Case{"2147483647", true, 2147483647}, Case{"-2147483648", true, -2147483647 - 1},
                        Case{"0", true, 0}, Case{"-1", true, -1}, Case{"2147483648", false, 0},
                        Case{"-2147483649", false, 0}, Case{"1.0", false, 0}, Case{"\"3\"", false, 0}}) {
    auto args = desktop::Args::parse("clip_win_move", std::string(R"({"x":)") + c.text + "}");
    ASSERT_TRUE(args.ok()) << c.text;
    auto x = args->int32("x");
    EXPECT_EQ(x.ok(), c.ok) << c.text;
    if (c.ok && x.ok()) {
      EXPECT_EQ(*x, c.value);
    } else if (!x.ok()) {
      EXPECT_EQ(x.error().message,
                "The argument x of the command clip_win_move must be a signed 32-bit integer.");
    }
  }
}

TEST(Args, IdsUseTheWholeUnsignedRange) {
  auto args = desktop::Args::parse("clip_pin", R"({"id":18446744073709551615})");
  ASSERT_TRUE(args.ok());
  auto id = args->id("id");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(*id, 18446744073709551615u);
}

}  // namespace
}  // namespace larkspan::testing
