// history.json's reader on any bytes. A file it accepts must survive the writer: the
// encoded snapshot reads back to the same items and next id, and encoding is stable.
// The store's restore path (id repair, expiry, trimming) then runs on the items.
#include "fuzz_check.h"
#include "larkspan/history_file.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = decode_history(fuzz::as_text(data, size));
  if (!decoded) return 0;
  const std::string bytes = encode_history(*decoded);
  auto again = decode_history(bytes);
  fuzz::check(again.ok(), "encoded history reads again");
  fuzz::check(again->items == decoded->items, "items survive a save");
  fuzz::check(again->next_id == decoded->next_id, "next id survives a save");
  fuzz::check(encode_history(*again) == bytes, "encoding is stable");

  History history(30);
  history.restore(decoded->items, decoded->next_id);
  history.expire(decoded->items.empty() ? 0 : decoded->items.front().at);
  history.trim();
  fuzz::check(decode_history(encode_history(history.snapshot())).ok(), "restored store saves");
  return 0;
}
