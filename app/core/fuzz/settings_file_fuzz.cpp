// settings.json's reader on any bytes. A record it accepts must survive the writer, and
// the effective record must be a fixed point of normalise that also survives the writer.
#include "fuzz_check.h"
#include "larkspan/settings.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto stored = decode_settings(fuzz::as_text(data, size));
  if (!stored) return 0;
  auto again = decode_settings(encode_settings(*stored));
  fuzz::check(again.ok(), "encoded settings read again");
  fuzz::check(*again == *stored, "settings survive a save");

  const Settings effective = normalise(*stored);
  fuzz::check(normalise(effective) == effective, "normalise is idempotent");
  auto effective_again = decode_settings(encode_settings(effective));
  fuzz::check(effective_again.ok() && *effective_again == effective, "effective settings survive a save");
  return 0;
}
