#pragma once
// The whole program on the sim backend in a fresh data folder, started exactly as a
// backend's main starts it, with its "clip: " lines collected. Commands go through the
// shell's command handler, the road a page's call takes.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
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

namespace larkspan::testing {

inline constexpr std::int64_t t0 = 1'700'000'000'000;  // 2023-11-14

class DataFolder {
 public:
  DataFolder() {
    std::random_device random;
    std::ostringstream name;
    name << "larkspan-desktop-test-" << std::hex << random() << random();
    // Not created: the program must create it with its first save.
    path_ = std::filesystem::temp_directory_path() / name.str() / "data";
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_.parent_path(), ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view bytes) const {
    std::filesystem::create_directories(path_);
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  std::filesystem::path path_;
};

class Program {
 public:
  // `prepare` runs on the platform before the program starts (taken shortcuts, a data
  // folder that cannot be found, a recording file writer, ...).
  explicit Program(const DataFolder& folder,
                   const std::function<void(sim::SimPlatform&)>& prepare = {},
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
    EXPECT_TRUE(reply.ok()) << name << " " << args << ": "
                            << (reply.ok() ? "" : reply.error().message);
    return reply.ok() ? *reply : nlohmann::ordered_json();
  }
  // Simulator lines, for clipboard changes and watcher turns.
  std::vector<std::string> line(std::string_view request) {
    return simulator_->handle_line(request);
  }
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
