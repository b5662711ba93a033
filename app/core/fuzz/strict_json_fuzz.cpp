// The strict JSON reader on any bytes. A text it accepts must print back (as nlohmann
// writes it) to a text it accepts again with the same value, and an accepted text holds
// only valid UTF-8.
#include "fuzz_check.h"
#include "larkspan/strict_json.h"
#include "larkspan/unicode.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::as_text(data, size);
  // The first byte also picks a small depth limit, so the depth check meets its edge.
  const std::size_t depth = size > 0 ? 1 + data[0] % 8 : default_json_depth;
  for (std::size_t max_depth : {default_json_depth, depth}) {
    auto parsed = parse_strict_json(text, max_depth);
    if (!parsed) continue;
    fuzz::check(is_valid_utf8(text), "accepted text is valid UTF-8");
    auto again = parse_strict_json(parsed->dump(), max_depth);
    fuzz::check(again.ok(), "printed value reads again");
    fuzz::check(*again == *parsed, "printed value reads back equal");
  }
  return 0;
}
