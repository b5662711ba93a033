// The shortcut parser on any text. An accepted spec's canonical form must be accepted
// again as the same shortcut, the grammar alone must agree, and a refusal must have a
// sentence to show.
#include <variant>

#include "fuzz_check.h"
#include "larkspan/shortcut.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto spec = fuzz::as_text(data, size);
  auto parsed = parse_shortcut(spec);
  auto decoded = decode_shortcut(spec);
  if (auto* shortcut = std::get_if<Shortcut>(&parsed)) {
    const std::string canonical = shortcut->spec();
    auto again = parse_shortcut(canonical);
    fuzz::check(std::holds_alternative<Shortcut>(again), "canonical spec is accepted");
    fuzz::check(std::get<Shortcut>(again) == *shortcut, "canonical spec means the same");
    fuzz::check(canonical_shortcut(spec) == canonical, "canonical_shortcut agrees");
    fuzz::check(decoded && *decoded == *shortcut, "grammar alone agrees");
  } else {
    fuzz::check(!std::get<ShortcutError>(parsed).sentence().empty(), "refusal has a sentence");
    fuzz::check(!canonical_shortcut(spec), "refused spec has no canonical form");
  }
  return 0;
}
