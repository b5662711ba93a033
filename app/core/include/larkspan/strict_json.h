#pragma once
// JSON reading for everything that comes from outside the program: the two data files,
// the update manifest, command arguments and simulator lines. Stricter than a plain
// parse: a member given twice, invalid UTF-8, anything but white space after the value,
// or nesting deeper than `max_depth` makes the whole text unreadable. Large integers
// that fit neither 64-bit type come back as floating-point numbers, so type checks on
// the result refuse them.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/result.h"

namespace larkspan {

inline constexpr std::size_t default_json_depth = 64;

Result<nlohmann::json> parse_strict_json(std::string_view text, std::size_t max_depth = default_json_depth);

}  // namespace larkspan
