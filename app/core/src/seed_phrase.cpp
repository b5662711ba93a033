// Wallet seed phrases: twelve to thirty words of the BIP-39 English list in a row, as a
// wallet shows them to be written down: separated by white space, perhaps numbered
// ("1. abandon 2. ability", "1) ...", one a line), the first perhaps capitalised.
// The list's 2048 words are three to eight letters long and leave out the short words
// every sentence needs ("the", "of", "and", "is"), so prose breaks a run quickly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "secret_scan.h"
#include "seed_words.h"

namespace larkspan::secret_scan {
namespace {

// Wallets write 12 to 24 words; a run much longer than that is text made of list words
// (a word game, a test's filler), not a phrase.
constexpr std::size_t phrase_words = 12;
constexpr std::size_t longest_run = 30;

bool is_phrase_run(std::size_t run) { return run >= phrase_words && run <= longest_run; }

// A word of up to eight small letters as one number, its letters in its bytes.
std::uint64_t packed(std::string_view word) {
  std::uint64_t n = 0;
  for (char c : word) n = (n << 8) | static_cast<unsigned char>(c);
  return n;
}

// The list as an open-addressing set of packed words: a lookup is a multiplication and
// a probe or two, whatever the text.
class SeedWordSet {
 public:
  SeedWordSet() {
    for (std::string_view w : seed_words) {
      const std::uint64_t key = packed(w);
      std::size_t slot = index(key);
      while (slots_[slot] != 0) slot = (slot + 1) % slots_.size();
      slots_[slot] = key;
    }
  }
  bool contains(std::uint64_t key) const {
    for (std::size_t slot = index(key); slots_[slot] != 0; slot = (slot + 1) % slots_.size())
      if (slots_[slot] == key) return true;
    return false;
  }

 private:
  static std::size_t index(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - 13));
  }
  std::array<std::uint64_t, 8192> slots_{};  // four slots a word: short probes
};

bool is_seed_word(std::string_view word) {
  if (word.size() < 3 || word.size() > 8) return false;
  char lower[8];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (is_lower(c)) {
      lower[i] = c;
    } else if (i == 0 && is_upper(c)) {
      lower[i] = ascii_lower(c);
    } else {
      return false;
    }
  }
  static const SeedWordSet set;
  return set.contains(packed(std::string_view(lower, word.size())));
}

// "12", "12.", "12)", "12:": a word's number in the phrase.
bool is_word_number(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && i < 3 && is_digit(word[i])) ++i;
  if (i == 0) return false;
  return i == word.size() || (i + 1 == word.size() && (word[i] == '.' || word[i] == ')' || word[i] == ':'));
}

bool is_separator(char c) { return is_white_space_byte(c) || c == '\n' || c == '\r'; }

}  // namespace

bool has_seed_phrase(std::string_view text) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    const std::string_view word = text.substr(start, i - start);
    if (is_word_number(word)) continue;
    if (is_seed_word(word)) {
      ++run;
    } else {
      if (is_phrase_run(run)) return true;
      run = 0;
    }
  }
  return is_phrase_run(run);
}

}  // namespace larkspan::secret_scan
