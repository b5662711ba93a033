// The capture policy's content tests on any text: the detectors, the token candidate
// (which must be a piece of the text) and the refusal sentence; the same text inside the
// shapes the inside rules look for (a JSON member, an assignment, an address, a name
// line, a card with an expiry); then the text through the store's capture rules and
// "keep it anyway".
#include <functional>
#include <string>

#include "fuzz_check.h"
#include "larkspan/policy.h"
#include "larkspan/store.h"

using namespace larkspan;

namespace {

void check_detected(std::string_view text) {
  if (auto kind = detect_secret(text)) {
    fuzz::check(!sentence(Refusal::looks_like(*kind)).empty(), "refusal has a sentence");
    fuzz::check(can_keep_anyway(Refusal::looks_like(*kind)), "a look-alike can be kept anyway");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::as_text(data, size);
  auto candidate = token_candidate(text);
  fuzz::check(candidate.empty() ||
                  (std::less_equal<>()(text.data(), candidate.data()) &&
                   std::less_equal<>()(candidate.data() + candidate.size(), text.data() + text.size())),
              "token candidate lies inside the text");
  check_detected(text);

  // The inside rules reach into these wrappings: every scan must stay inside the text
  // whatever surrounds the fuzzed part.
  const std::string piece(text);
  for (const std::string& wrapped :
       {"{\"token\": \"" + piece + "\"},", "export DB_PASSWORD=" + piece + ";", "https://u:" + piece + "@h/p",
        "Secret access key\r\n" + piece, "4111 1111 1111 1111 " + piece, "Card 4111111111111111 " + piece,
        piece + "\nPrivate-Lines: 1"}) {
    check_detected(wrapped);
  }

  History history(1);
  auto outcome = history.add(text, 1, false, 1'000);
  fuzz::check((outcome.type == AddOutcome::Type::Added) == (history.item_count() == 1),
              "an added text is kept");
  const bool lookalike = outcome.type == AddOutcome::Type::Refused && can_keep_anyway(outcome.refusal);
  fuzz::check(history.holds_refused() == lookalike, "only a look-alike is held for keeping");
  if (lookalike) {
    auto id = history.keep_refused(2'000);
    fuzz::check(id.has_value() && history.item_count() == 1 && history.items().front().text == text,
                "kept anyway exactly as copied");
    fuzz::check(!history.holds_refused() && !history.keep_refused(2'000), "kept once");
  }
  return 0;
}
