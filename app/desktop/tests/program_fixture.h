#pragma once
// The whole program on the sim backend in a fresh data folder, started exactly as a
// backend's main starts it, with its "clip: " lines collected. Program calls commands on
// the road a page's call takes (the shell's command handler and its reply); SimProgram,
// a test fixture built on it, drives it through the simulator's own request lines, as a
// script does.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/run.h"
#include "larkspan/diagnostics.h"
#include "sim_platform.h"
#include "simulator.h"
#include "temp_folder.h"

namespace larkspan::testing {

inline constexpr std::int64_t t0 = 1'700'000'000'000;  // 2023-11-14

// A data folder inside a fresh scratch folder; not created, the program must create it
// with its first save.
class DataFolder {
 public:
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const {
    std::filesystem::create_directories(path_);
    write_bytes(path_ / name, bytes);
  }
  std::string read(const std::string& name) const { return read_bytes(path_ / name); }

 private:
  TempFolder root_;
  std::filesystem::path path_ = root_.path() / "data";
};

class Program {
 public:
  // `prepare` runs on the platform before the program starts (taken shortcuts, a data
  // folder that cannot be found, a recording file writer, ...).
  explicit Program(const DataFolder& folder, const std::function<void(sim::SimPlatform&)>& prepare = {},
                   std::int64_t now = t0)
      : sim_(std::make_unique<sim::SimPlatform>(folder.path(), now)) {
    previous_log_ = set_log_destination([this](std::string_view line) { log_.emplace_back(line); });
    if (prepare) prepare(*sim_);
    // Every event is seen here as it is emitted, also those the simulator's lines
    // consume; a test's own observer still gets them.
    sim_->shell.on_emit = [this, chained = sim_->shell.on_emit](const sim::SimEvent& e) {
      emitted_.push_back(e);
      if (chained) chained(e);
    };
    started_ = desktop::start(sim_->platform);
    if (started_.ok() && *started_) {
      simulator_ = std::make_unique<sim::Simulator>(*sim_, **started_);
    }
  }
  ~Program() {
    end();
    set_log_destination(previous_log_);
  }
  // Destroys the simulator and the program, as the simulator's main does after Quit.
  void end() {
    simulator_.reset();
    started_ = Error{"ended"};
  }

  bool started() const { return simulator_ != nullptr; }
  const Result<std::unique_ptr<desktop::App>>& start_result() const { return started_; }
  desktop::App& app() { return **started_; }
  sim::SimPlatform& platform() { return *sim_; }

  platform::CommandReply call(std::string_view name, std::string_view args = "{}",
                              std::string_view from = "clip") {
    return simulator_->command(name, args, from);
  }
  // A call expected to succeed; its value.
  nlohmann::ordered_json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok()) << name << " " << args << ": " << (reply.ok() ? "" : reply.error().message);
    return reply.ok() ? *reply : nlohmann::ordered_json();
  }
  // Simulator lines, for clipboard changes and watcher turns.
  std::vector<std::string> line(std::string_view request) { return simulator_->handle_line(request); }
  void copy(const std::string& text) { sim_->clipboard.copy(text, false); }
  void tick(int n = 1) { line(R"({"tick":)" + std::to_string(n) + "}"); }

  // The events emitted since the last look, by name.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : events()) names.push_back(e.name);
    return names;
  }
  std::vector<sim::SimEvent> events() {
    (void)sim_->shell.take_events();
    return std::exchange(emitted_, {});
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  std::unique_ptr<sim::SimPlatform> sim_;
  std::vector<std::string> log_;
  std::vector<sim::SimEvent> emitted_;
  LogDestination previous_log_;
  Result<std::unique_ptr<desktop::App>> started_ = Error{"not started"};
  std::unique_ptr<sim::Simulator> simulator_;
};

}  // namespace larkspan::testing

namespace larkspan::sim::testing {

using nlohmann::json;

// One request line's outcome.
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
  // The first event of that name; nothing when there is none.
  const json* event(const std::string& name) const {
    for (const auto& e : events) {
      if (e.at("event") == name) return &e;
    }
    return nullptr;
  }
};

class SimProgram : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = std::make_unique<larkspan::testing::DataFolder>(); }
  void TearDown() override {
    platform_ = nullptr;
    program_.reset();
    folder_.reset();
  }

  // settings.json before the start (a current revision, so nothing is migrated).
  void settings_file(json members) {
    members["rev"] = 74;
    folder_->write("settings.json", members.dump(2));
  }

  // `prepare` as for Program (a refused tray, ...).
  void start(const std::function<void(SimPlatform&)>& prepare = {}) {
    program_ = std::make_unique<larkspan::testing::Program>(*folder_, prepare, 1'800'000'000'000);
    ASSERT_TRUE(program_->started()) << (program_->start_result().ok()
                                             ? "another copy runs"
                                             : program_->start_result().error().message);
    platform_ = &program_->platform();
  }

  Reply send(const json& request) {
    Reply reply;
    for (const auto& line : program_->line(request.dump())) {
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

  json settings_on_disk() { return json::parse(folder_->read("settings.json")); }

  std::unique_ptr<larkspan::testing::DataFolder> folder_;
  std::unique_ptr<larkspan::testing::Program> program_;
  SimPlatform* platform_ = nullptr;
};

}  // namespace larkspan::sim::testing
