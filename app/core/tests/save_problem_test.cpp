#include "larkspan/save_problem.h"

#include <gtest/gtest.h>

namespace larkspan {
namespace {

TEST(SaveProblem, SaysWhatFailedInTheUsersWords) {
  const Error full{"cannot write history.json.part-1-0: No space left on device", Fault::DiskFull};
  const Error denied{"cannot create history.json.part-1-0: Read-only file system", Fault::NotAllowed};
  const Error other{"cannot replace history.json: Input/output error"};
  struct Case {
    std::optional<Error> history, settings;
    std::optional<std::string> said;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {full, std::nullopt,
       "Your history can't be saved — the disk is full. New copies are kept until Larkspan quits."},
      {denied, full,
       "Your history can't be saved — its folder can't be written to. New copies are kept until Larkspan "
       "quits."},
      {other, std::nullopt, "Your history can't be saved. New copies are kept until Larkspan quits."},
      {std::nullopt, denied,
       "Your settings can't be saved — its folder can't be written to. Changes last until Larkspan quits."},
  };
  for (const Case& c : cases) EXPECT_EQ(save_problem(c.history, c.settings), c.said);
}

}  // namespace
}  // namespace larkspan
