// The command line every backend's executable answers before it starts anything.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"
#include "larkspan/build_config.h"

namespace larkspan::desktop {
namespace {

TEST(CommandLine, NoArgumentsStartTheProgram) { EXPECT_FALSE(answer_command_line({}).has_value()); }

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  const std::string version = std::string("larkspan ") + build::version + "\n";
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  for (const Case& c : std::vector<Case>{
           {{"--version"}, false},
           {{"--version", "--version"}, false},
           {{"--help"}, true},
           {{"--version", "--help"}, true},
           {{"--help", "--version"}, true},
       }) {
    SCOPED_TRACE(c.arguments.front() + " (" + std::to_string(c.arguments.size()) + " arguments)");
    auto answer = answer_command_line(c.arguments);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 0);
    EXPECT_EQ(answer->err, "");
    if (c.help) {
      EXPECT_TRUE(answer->out.starts_with("Usage: larkspan [--help | --version]\n")) << answer->out;
      EXPECT_NE(answer->out.find("--version  show the version and exit\n"), std::string::npos);
    } else {
      EXPECT_EQ(answer->out, version);
    }
  }
}

TEST(CommandLine, AnythingElseIsOneLineOnStandardErrorAndStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{"--verbose"}, "larkspan: unknown option '--verbose' (try 'larkspan --help')\n"},
           {{"-h"}, "larkspan: unknown option '-h' (try 'larkspan --help')\n"},
           {{"--version=1"}, "larkspan: unknown option '--version=1' (try 'larkspan --help')\n"},
           {{"notes.txt"}, "larkspan: unexpected argument 'notes.txt' (try 'larkspan --help')\n"},
           {{""}, "larkspan: unexpected argument '' (try 'larkspan --help')\n"},
           // A known option does not excuse an unknown one, before or after it.
           {{"--help", "--bogus"}, "larkspan: unknown option '--bogus' (try 'larkspan --help')\n"},
           {{"--bogus", "--version"}, "larkspan: unknown option '--bogus' (try 'larkspan --help')\n"},
       }) {
    SCOPED_TRACE(c.err);
    auto answer = answer_command_line(c.arguments);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 2);
    EXPECT_EQ(answer->out, "");
    EXPECT_EQ(answer->err, c.err);
  }
}

// --quit alone asks the running copy to quit, where the backend offers it (Linux); with
// anything else, or where it is not offered, it is refused like any unknown option.
TEST(CommandLine, QuitStandsAloneWhereTheBackendOffersIt) {
  EXPECT_TRUE(asks_to_quit(std::vector<std::string>{"--quit"}));
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"--quit", "--quit"}, {"--quit", "--help"}, {"--help", "--quit"}, {"quit"}}) {
    EXPECT_FALSE(asks_to_quit(arguments)) << arguments.size();
  }
  auto help = answer_command_line(std::vector<std::string>{"--help"}, /*quit_option=*/true);
  ASSERT_TRUE(help.has_value());
  EXPECT_TRUE(help->out.starts_with("Usage: larkspan [--help | --version | --quit]\n")) << help->out;
  auto mixed = answer_command_line(std::vector<std::string>{"--version", "--quit"}, /*quit_option=*/true);
  ASSERT_TRUE(mixed.has_value());
  EXPECT_EQ(mixed->status, 2);
  EXPECT_EQ(mixed->err, "larkspan: --quit is given alone\n");
  auto elsewhere = answer_command_line(std::vector<std::string>{"--quit"});
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_EQ(elsewhere->err, "larkspan: unknown option '--quit' (try 'larkspan --help')\n");
}

}  // namespace
}  // namespace larkspan::desktop
