// The update manifest's reader on any body, and the version comparison on two fuzzed
// versions (the input split at its first NUL byte). "Newer" must be a strict order: never
// newer than itself, never both ways.
#include "fuzz_check.h"
#include "larkspan/update.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = fuzz::as_text(data, size);
  // The version is read whole; the update check cuts it for the page.
  (void)read_manifest(input);
  auto [a, b] = fuzz::split_pair(input);
  fuzz::check(!version_newer(a, a), "a version is not newer than itself");
  fuzz::check(!(version_newer(a, b) && version_newer(b, a)), "newer is asymmetric");
  (void)version_newer(a, "0.2.0");
  (void)host_of(a);
  return 0;
}
