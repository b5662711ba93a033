// The update commands on the simulated platform: the one request they make and the page
// they open.
#include "larkspan/build_config.h"
#include "program_fixture.h"

namespace larkspan::sim::testing {
namespace {

class UpdateCommands : public SimProgram {};

// The request's address and agent are the core's (app/core/tests/update_test.cpp).
TEST_F(UpdateCommands, CheckMakesOneRequestAndAFailureIsTheSentence) {
  start();
  ok({{"serve", {{"status", 200}, {"body", R"({"version":"0.2.0","page":null})"}}}});
  EXPECT_EQ(cmd("update_check"), json({{"current", "0.2.0"}, {"latest", "0.2.0"}, {"newer", false}}));
  EXPECT_EQ(ok({{"requests", true}}).size(), 1u);

  ok({{"serve", {{"status", 0}}}});
  Reply failed = send({{"cmd", "update_check"}});
  ASSERT_TRUE(failed.failed());
  EXPECT_NE(failed.answer["err"].get<std::string>().find("Couldn\u2019t reach "), std::string::npos);
}

TEST_F(UpdateCommands, OpenGoesToTheProductPage) {
  start();
  EXPECT_EQ(cmd("update_open"), true);
  EXPECT_EQ(ok({{"opened", true}}), json::array({std::string(build::site_base) + "/clipboard"}));
}

}  // namespace
}  // namespace larkspan::sim::testing
