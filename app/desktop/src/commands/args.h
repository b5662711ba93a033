#pragma once
// A command's named arguments, decoded from the raw text the page sent. Every getter
// either returns the value or the one sentence the page receives, naming the argument
// and the command; the command's body only runs once every argument decoded.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/result.h"

namespace larkspan::desktop {

class Args {
 public:
  // Reads the argument text strictly (repeated members, invalid UTF-8, deep nesting and
  // trailing bytes are refused). Empty text counts as no arguments ({}).
  static Result<Args> parse(std::string_view command, std::string_view text);

  // An id: an unsigned 64-bit integer.
  Result<std::uint64_t> id(std::string_view key) const;
  // An index: a non-negative integer.
  Result<std::uint64_t> index(std::string_view key) const;
  // A signed 32-bit integer (window coordinates, steps).
  Result<std::int32_t> int32(std::string_view key) const;
  // Any JSON number.
  Result<double> number(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::string> text(std::string_view key) const;
  // A JSON object, handed on whole (the settings patch).
  Result<nlohmann::json> object(std::string_view key) const;

  const std::string& command() const { return command_; }

 private:
  Args(std::string command, nlohmann::json object)
      : command_(std::move(command)), object_(std::move(object)) {}
  // The member, or the "missing" sentence.
  Result<const nlohmann::json*> member(std::string_view key) const;
  Error wrong_type(std::string_view key, std::string_view expected) const;

  std::string command_;
  nlohmann::json object_;
};

// How a command name appears inside a sentence: names come from the page, so anything
// long or odd is shortened rather than echoed whole.
std::string shown_name(std::string_view name);

}  // namespace larkspan::desktop
