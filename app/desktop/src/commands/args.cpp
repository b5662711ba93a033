#include "commands/args.h"

#include <limits>

#include "larkspan/strict_json.h"

namespace larkspan::desktop {
namespace {

constexpr std::size_t shown_name_max = 40;

bool plain_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == ':' || c == '.';
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, shown_name_max)) out += plain_name_char(c) ? c : '?';
  if (name.size() > shown_name_max) out += "…";
  return out;
}

Result<Args> Args::parse(std::string_view command, std::string_view text) {
  std::string name = shown_name(command);
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return Args(std::move(name), nlohmann::json::object());
  }
  auto parsed = parse_strict_json(text);
  if (!parsed) {
    return Error{"The arguments of the command " + name + " could not be read (" + parsed.error().message +
                 ")."};
  }
  if (!parsed->is_object()) {
    return Error{"The arguments of the command " + name + " must be a JSON object."};
  }
  return Args(std::move(name), std::move(*parsed));
}

Result<const nlohmann::json*> Args::member(std::string_view key) const {
  auto it = object_.find(key);
  if (it == object_.end()) {
    return Error{"The command " + command_ + " needs the argument " + std::string(key) + "."};
  }
  return &*it;
}

Error Args::wrong_type(std::string_view key, std::string_view expected) const {
  return Error{"The argument " + std::string(key) + " of the command " + command_ + " must be " +
               std::string(expected) + "."};
}

Result<std::uint64_t> Args::id(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  // Integers beyond 64 bits arrive as floating-point numbers and are refused here.
  if (!(*m)->is_number_unsigned()) return wrong_type(key, "an unsigned 64-bit integer");
  return (*m)->get<std::uint64_t>();
}

Result<std::uint64_t> Args::index(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  if (!(*m)->is_number_unsigned()) return wrong_type(key, "a non-negative whole number");
  return (*m)->get<std::uint64_t>();
}

Result<std::int32_t> Args::int32(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  const nlohmann::json& v = **m;
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)) {
      return static_cast<std::int32_t>(v.get<std::uint64_t>());
    }
  } else if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    if (n >= lo && n <= hi) return static_cast<std::int32_t>(n);
  }
  return wrong_type(key, "a signed 32-bit integer");
}

Result<double> Args::number(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  if (!(*m)->is_number()) return wrong_type(key, "a number");
  return (*m)->get<double>();
}

Result<bool> Args::boolean(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  if (!(*m)->is_boolean()) return wrong_type(key, "true or false");
  return (*m)->get<bool>();
}

Result<std::string> Args::text(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  if (!(*m)->is_string()) return wrong_type(key, "a text");
  return (*m)->get<std::string>();
}

Result<nlohmann::json> Args::object(std::string_view key) const {
  auto m = member(key);
  if (!m) return m.error();
  if (!(*m)->is_object()) return wrong_type(key, "an object");
  return **m;
}

}  // namespace larkspan::desktop
