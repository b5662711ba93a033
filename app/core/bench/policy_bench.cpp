// Speed of the secret detectors on the largest text the policy sees (64 KB), which runs
// with the history's lock held. Each text is built to keep the scans busy without any
// detector firing early: the slowest of them is the policy's worst case, and the goal
// is well under a millisecond.
#include <string>

#include <benchmark/benchmark.h>

#include "larkspan/policy.h"

namespace larkspan {
namespace {

constexpr std::size_t text_bytes = std::size_t{64} * 1024;

std::string repeated(std::string_view piece) {
  std::string out;
  out.reserve(text_bytes + piece.size());
  while (out.size() + piece.size() <= text_bytes) out += piece;
  return out;
}

// One shape per argument; see `shapes` for what each one stresses.
struct Shape {
  const char* name;
  std::string text;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all = {
      // Ordinary prose and code lines.
      {"prose", repeated("The quick brown fox jumps over the lazy dog; call f(x) = y + 1.\n")},
      // One line with no delimiter at all: one 64 KB word of key characters.
      {"one-word", "e" + std::string(text_bytes - 1, 'a')},
      // Words that each start with a prefix but never look generated.
      {"prefixes",
       repeated("ghp_abcdefghijklmnop sk-abcdefghijklmnop xoxb-abcdefghijklm AKIAABCDEFGHIJKLMNOPQ ")},
      // Secret names everywhere with values that are never real.
      {"assignments", repeated("token=token; password: secret, secret=password ")},
      {"json-names",
       repeated("{\"password\": \"Password\", \"token\": \"Token\", \"api_key\": \"<key>\"},\n")},
      {"long-quotes", repeated("password='" + std::string(600, 'x') + " ")},
      // Addresses with long authorities and no credentials.
      {"addresses", repeated("https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:bbbbbbbbbbbbbbbbbbbbbbbb ")},
      {"address-marks", repeated("a://")},
      // Digit groups that never pass as a card.
      {"digit-groups", repeated("4111 1111 1111 1112 ")},
      {"digits", std::string(text_bytes, '7')},
      // Many short lines (each line goes through the token tests on its own).
      {"short-lines", repeated("x=1\n")},
      {"boundaries", repeated("-----BEGIN PUBLIC KEY-----\n")},
      {"dots", repeated("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0 ")},
      // Eleven seed words at a time, each run broken by a word off the list.
      {"seed-words", repeated("abandon ability able about above absent absorb abstract absurd abuse access "
                              "zebrafish\n")},
      // IBAN-shaped groups whose check fails.
      {"iban-starts", repeated("DE89 3704 0044 0532 0130 01 ")},
      // Lines of codes, too few among the other lines to make a list.
      {"code-lines", repeated("3f9a1-c07b2\nsee the notes below\nand the ones after\n")},
      // Every marker of the shaped credentials, with nothing real after it.
      {"markers", repeated("Authorization: Basic abc \"auth\": \"x\" WIFI:S:x;; ?sig=short AccountKey=<k> "
                           "hooks.slack.com/services/T0/B0/XXXX Authorization: Bearer <t> ")},
      {"commands",
       repeated("curl -u user mysql -p db sshpass -f f docker login -p $P openssl -passin env:P ")},
      {"encoded-begins", repeated("LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0t ")},
      {"colons", repeated("12345678:abcdefghijklmnopqrstuvwxyzabcdefgh ")},
  };
  return all;
}

void BM_DetectSecret64K(benchmark::State& state) {
  const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(shape.name);
  if (detect_secret(shape.text)) state.SkipWithError("a detector fired; the text measures nothing");
  for (auto _ : state) benchmark::DoNotOptimize(detect_secret(shape.text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * shape.text.size()));
}
BENCHMARK(BM_DetectSecret64K)->DenseRange(0, 19)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace larkspan
