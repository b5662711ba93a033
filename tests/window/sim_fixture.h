#pragma once
// The program on the simulated platform, driven through the simulator's own request
// lines, in a data folder of its own.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/run.h"
#include "sim_platform.h"
#include "simulator.h"

namespace larkspan::sim::testing {

using nlohmann::json;

struct Reply {
  json answer;               // {"ok": ...} or {"err": ...}
  std::vector<json> events;  // {"event", "payload", "to"}

  const json& ok() const { return answer.at("ok"); }
  bool failed() const { return answer.contains("err"); }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.at("event").get<std::string>());
    return names;
  }
};

class SimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test processes may run side by side (one per case under CTest).
    static const unsigned run = std::random_device{}();
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("larkspan-window-" + std::to_string(run) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // In the order the simulator's main ends: its request handlers, the program, the
    // platform.
    simulator_.reset();
    app_.reset();
    platform_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // settings.json before the start (a current revision, so nothing is migrated).
  void settings_file(json members) {
    members["rev"] = 74;
    std::ofstream(folder_ / "settings.json") << members.dump(2);
  }

  void start() {
    platform_ = std::make_unique<SimPlatform>(folder_, 1'800'000'000'000);
    auto app = desktop::start(platform_->platform);
    ASSERT_TRUE(app.ok()) << app.error().message;
    ASSERT_TRUE(*app);
    app_ = std::move(*app);
    simulator_ = std::make_unique<Simulator>(*platform_, *app_);
  }

  Reply send(const json& request) {
    Reply reply;
    for (const auto& line : simulator_->handle_line(request.dump())) {
      json parsed = json::parse(line);
      if (parsed.contains("event")) {
        reply.events.push_back(std::move(parsed));
      } else {
        reply.answer = std::move(parsed);
      }
    }
    return reply;
  }
  // The answer's value; a failed request fails the test.
  json ok(const json& request) {
    Reply reply = send(request);
    EXPECT_FALSE(reply.failed()) << request.dump() << " -> " << reply.answer.dump();
    return reply.failed() ? json() : reply.ok();
  }
  json cmd(const std::string& name, json args = json::object(), const std::string& from = "clip") {
    return ok({{"cmd", name}, {"args", args}, {"from", from}});
  }
  json window(const std::string& label = "clip") { return ok({{"window", label}}); }

  // The id of a newly captured item.
  std::uint64_t capture(const std::string& text) {
    ok({{"copy", text}});
    ok({{"tick", 1}});
    json rows = cmd("clip_list", {{"query", ""}});
    EXPECT_FALSE(rows.empty());
    return rows.empty() ? 0 : rows.at(0).at("id").get<std::uint64_t>();
  }

  json settings_on_disk() {
    std::ifstream in(folder_ / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
  }

  std::filesystem::path folder_;
  std::unique_ptr<SimPlatform> platform_;
  std::unique_ptr<desktop::App> app_;
  std::unique_ptr<Simulator> simulator_;
};

}  // namespace larkspan::sim::testing
