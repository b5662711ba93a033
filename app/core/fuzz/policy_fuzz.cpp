// The capture policy's content tests on any text: the detectors, the token candidate
// (which must be a piece of the text) and the refusal sentence; then the same text
// through the store's capture rules.
#include <functional>

#include "fuzz_check.h"
#include "larkspan/policy.h"
#include "larkspan/store.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::as_text(data, size);
  auto candidate = token_candidate(text);
  fuzz::check(candidate.empty() ||
                  (std::less_equal<>()(text.data(), candidate.data()) &&
                   std::less_equal<>()(candidate.data() + candidate.size(), text.data() + text.size())),
              "token candidate lies inside the text");
  if (auto kind = detect_secret(text)) {
    fuzz::check(!sentence(Refusal::looks_like(*kind)).empty(), "refusal has a sentence");
  }
  History history(1);
  auto outcome = history.add(text, 1, false, 1'000);
  fuzz::check((outcome.type == AddOutcome::Type::Added) == (history.item_count() == 1),
              "an added text is kept");
  return 0;
}
