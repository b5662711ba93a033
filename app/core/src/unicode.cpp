#include "larkspan/unicode.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "unicode_tables.h"

namespace larkspan {
namespace {

struct Decoded {
  char32_t cp;       // meaningful only when valid
  std::size_t size;  // bytes taken: the character, or the maximal ill-formed subpart
  bool valid;
};

// Decodes one character at `p` (p < end). An ill-formed sequence yields its maximal
// subpart (at least one byte), the unit Unicode replaces with one U+FFFD.
Decoded decode(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 1, false};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= end) return {0, i, false};
    const unsigned char b = p[i];
    if (b < lo || b > hi) return {0, i, false};
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need + 1, true};
}

std::size_t encode(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t final_sigma = 0x03C2;

bool has_property(char32_t cp, std::uint8_t property) { return (ucd::properties(cp) & property) != 0; }

// The start of the character that ends just before `p` (begin < p).
const unsigned char* previous_start(const unsigned char* begin, const unsigned char* p) {
  const unsigned char* q = p - 1;
  for (int i = 0; i < 3 && q > begin && (*q & 0xC0) == 0x80; ++i) --q;
  return q;
}

// The Final_Sigma condition for the capital sigma at [at, at + 2): preceded by a cased
// letter (case-ignorable characters in between allowed) and not followed by one.
bool is_final_sigma(const unsigned char* begin, const unsigned char* at, const unsigned char* end) {
  bool preceded = false;
  for (const unsigned char* p = at; p > begin;) {
    const unsigned char* start = previous_start(begin, p);
    Decoded d = decode(start, end);
    if (!d.valid || start + d.size != p) break;
    if (has_property(d.cp, ucd::cased)) {
      preceded = true;
      break;
    }
    if (!has_property(d.cp, ucd::case_ignorable)) break;
    p = start;
  }
  if (!preceded) return false;
  for (const unsigned char* p = at + 2; p < end;) {
    Decoded d = decode(p, end);
    if (!d.valid) break;
    if (has_property(d.cp, ucd::cased)) return false;
    if (!has_property(d.cp, ucd::case_ignorable)) break;
    p += d.size;
  }
  return true;
}

// Writes the lower-case form of the valid character `d` found at `at` into `out`
// (room for 12 bytes) and returns its length.
std::size_t lower_into(const Decoded& d, const unsigned char* begin, const unsigned char* at,
                       const unsigned char* end, char* out) {
  const std::int32_t delta = ucd::lower_delta(d.cp);
  if (delta == ucd::special_delta) {
    for (std::size_t i = 0; i < ucd::special_lower_count; ++i) {
      const ucd::SpecialLower& s = ucd::special_lower[i];
      if (s.from != d.cp) continue;
      std::size_t n = 0;
      for (std::uint8_t k = 0; k < s.length; ++k) n += encode(s.to[k], out + n);
      return n;
    }
    return encode(d.cp, out);  // not reached: the generator lists every marked code point
  }
  if (d.cp == capital_sigma && is_final_sigma(begin, at, end)) return encode(final_sigma, out);
  return encode(static_cast<char32_t>(static_cast<std::int32_t>(d.cp) + delta), out);
}

constexpr unsigned char ascii_lower(unsigned char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 32) : b;
}

// The lower-cased, accent-folded code points of the valid character `d` found at `at`
// (at most three) into `out`; returns how many.
std::size_t fold_code_points(const Decoded& d, const unsigned char* begin, const unsigned char* at,
                             const unsigned char* end, char32_t* out) {
  char32_t lowered[3];
  std::size_t n = 1;
  const std::int32_t delta = ucd::lower_delta(d.cp);
  if (delta == ucd::special_delta) {
    n = 0;
    for (std::size_t i = 0; i < ucd::special_lower_count && n == 0; ++i)
      if (ucd::special_lower[i].from == d.cp) {
        n = ucd::special_lower[i].length;
        for (std::size_t k = 0; k < n; ++k) lowered[k] = ucd::special_lower[i].to[k];
      }
    if (n == 0) lowered[n++] = d.cp;
  } else if (d.cp == capital_sigma && is_final_sigma(begin, at, end)) {
    lowered[0] = final_sigma;
  } else {
    lowered[0] = static_cast<char32_t>(static_cast<std::int32_t>(d.cp) + delta);
  }
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t f = ucd::accent_fold(lowered[i]);
    if (f == 0)
      out[m++] = lowered[i];
    else if (f != ucd::fold_drop)
      out[m++] = f;
  }
  return m;
}

// One character of the text, folded: `out` bytes written to the buffer (room for 12)
// for the `in` bytes taken from the text. An ill-formed sequence is passed on as it is.
struct FoldStep {
  std::size_t out;
  std::size_t in;
};
FoldStep fold_step(const unsigned char* begin, const unsigned char* p, const unsigned char* end,
                   char* buffer) {
  if (*p < 0x80) {
    buffer[0] = static_cast<char>(ascii_lower(*p));
    return {1, 1};
  }
  const Decoded d = decode(p, end);
  if (!d.valid) {
    std::memcpy(buffer, p, d.size);
    return {d.size, d.size};
  }
  char32_t cps[3];
  const std::size_t n = fold_code_points(d, begin, p, end, cps);
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m += encode(cps[i], buffer + m);
  return {m, d.size};
}

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// Whether some byte of `x` is zero.
constexpr bool has_zero_byte(std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; }

std::uint64_t load8(const unsigned char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

}  // namespace

bool is_white_space(char32_t cp) { return cp < 0x110000 && has_property(cp, ucd::white_space); }

std::string_view trim(std::string_view text) {
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  const unsigned char* p = begin;
  while (p < end) {
    Decoded d = decode(p, end);
    if (!d.valid || !is_white_space(d.cp)) break;
    p += d.size;
  }
  const unsigned char* q = end;
  while (q > p) {
    const unsigned char* start = previous_start(p, q);
    Decoded d = decode(start, end);
    if (!d.valid || start + d.size != q || !is_white_space(d.cp)) break;
    q = start;
  }
  return text.substr(static_cast<std::size_t>(p - begin), static_cast<std::size_t>(q - p));
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  char buffer[12];
  for (const unsigned char* p = begin; p < end;) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(ascii_lower(*p)));
      ++p;
      continue;
    }
    Decoded d = decode(p, end);
    if (!d.valid) {
      out.append(reinterpret_cast<const char*>(p), d.size);
    } else {
      out.append(buffer, lower_into(d, begin, p, end, buffer));
    }
    p += d.size;
  }
  return out;
}

LowerMatcher::LowerMatcher(std::string_view query) : needle_(to_lower(query)) {
  for (unsigned char c : needle_) ascii_ = ascii_ && c < 0x80;
  // The inner byte that the needle itself holds least often: a text made of the needle's
  // common bytes (long runs of one character, say) seldom holds it in the same place.
  if (needle_.size() >= 3) {
    std::size_t count[256] = {};
    for (unsigned char c : needle_) ++count[c];
    rare_at_ = needle_.size() - 2;
    for (std::size_t i = needle_.size() - 2; i >= 1; --i)
      if (count[static_cast<unsigned char>(needle_[i])] <
          count[static_cast<unsigned char>(needle_[rare_at_])])
        rare_at_ = i;
  }
  // Knuth–Morris–Pratt failure function over the needle's bytes.
  fallback_.assign(needle_.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle_.size(); ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = fallback_[k - 1];
    if (needle_[i] == needle_[k]) ++k;
    fallback_[i] = static_cast<std::uint32_t>(k);
  }
  char buffer[4];
  for (std::size_t i = 0; i < ucd::lower_to_ascii_count; ++i) {
    const std::string source(buffer, encode(ucd::lower_to_ascii[i], buffer));
    const std::string lowered = to_lower(source);
    bool relevant = false;
    for (unsigned char c : lowered)
      relevant = relevant || (c < 0x80 && needle_.find(static_cast<char>(c)) != std::string::npos);
    if (relevant) specials_.push_back(source);
    if (!needle_.empty() && static_cast<unsigned char>(needle_[0]) < 0x80 &&
        lowered.find(needle_[0]) != std::string::npos)
      special_leads_.push_back(static_cast<unsigned char>(source[0]));
  }
  if (!ascii_ && !needle_.empty()) {
    const Decoded first = decode(bytes(needle_), bytes(needle_) + needle_.size());
    // An ASCII first character keeps the exact path, which skips to it quickly; so does
    // one that a one-to-many mapping produces in its middle (U+0307 after U+0130's "i").
    bool exact_only = !first.valid || first.cp < 0x80;
    for (std::size_t i = 0; i < ucd::lower_inner_count; ++i)
      exact_only = exact_only || ucd::lower_inner[i] == first.cp;
    if (!exact_only) {
      first_sources_.emplace_back(needle_, 0, first.size);
      const ucd::LowerSource* begin = ucd::lower_sources;
      const ucd::LowerSource* end = begin + ucd::lower_source_count;
      const ucd::LowerSource* it = std::lower_bound(
          begin, end, first.cp, [](const ucd::LowerSource& s, char32_t cp) { return s.lowered < cp; });
      for (; it != end && it->lowered == first.cp; ++it)
        first_sources_.emplace_back(buffer, encode(it->source, buffer));
    }
  }
}

bool LowerMatcher::matches(std::string_view text) const {
  if (needle_.empty()) return true;
  if (!ascii_) {
    if (first_sources_.empty()) return find_exact(text);
    const Quick quick = find_from_first(text);
    if (quick.type != Quick::Type::GaveUp) return quick.type == Quick::Type::Found;
    return find_exact(text, quick.resume);
  }
  const Quick quick = find_ascii(text);
  if (quick.type == Quick::Type::Found) return true;
  // The raw bytes missed it; only a character that lower-cases into ASCII can still
  // make a match, so the exact path runs over the whole text only when the text holds
  // one. Otherwise it runs only where the quick path gave up.
  for (const std::string& special : specials_)
    if (text.find(special) != std::string_view::npos) return find_exact(text);
  return quick.type == Quick::Type::GaveUp && find_exact(text, quick.resume);
}

namespace {

// High bit set in exactly the bytes of `v` that are zero.
constexpr std::uint64_t zero_bytes(std::uint64_t v) {
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
  return ~(((v & lows) + lows) | v | lows);
}

// ASCII capitals of the eight bytes of `x` turned into small letters; every other byte,
// non-ASCII ones included, unchanged.
constexpr std::uint64_t fold_ascii8(std::uint64_t x) {
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t y = x & lows;  // no carry between bytes below
  const std::uint64_t at_least_a = y + (0x80 - 'A') * ones;
  const std::uint64_t above_z = y + (0x80 - 'Z' - 1) * ones;
  const std::uint64_t capitals = at_least_a & ~above_z & ~x & highs;
  return x | (capitals >> 2);
}

// Whether the quick path has compared more than it has scanned: from there on it goes
// no further, so that its comparing stays within a small multiple of the text.
constexpr bool over_budget(std::size_t spent, std::size_t scanned, std::size_t needle) {
  return spent > scanned + 2 * needle;
}

}  // namespace

// Case-insensitive (ASCII) search of the ASCII needle in the raw bytes. A block of
// start positions is kept only where the first byte, the last byte and the needle's
// rarest byte all fit; those few are compared in full, eight bytes at a time.
LowerMatcher::Quick LowerMatcher::find_ascii(std::string_view text) const {
  const std::size_t n = needle_.size();
  if (text.size() < n) return {Quick::Type::Absent};
  const unsigned char* needle = bytes(needle_);
  const unsigned char* const begin = bytes(text);
  const unsigned char* p = begin;
  const unsigned char* const last_start = p + (text.size() - n);
  std::size_t spent = 0;
  auto equal_at = [&](const unsigned char* at) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      if (fold_ascii8(load8(at + i)) != load8(needle + i)) {
        spent += i + 8;
        return false;
      }
    }
    spent += n;
    for (; i < n; ++i)
      if (ascii_lower(at[i]) != needle[i]) return false;
    return true;
  };
  // Checks the candidate at `at`: Found, or GaveUp when comparing has cost too much.
  auto check = [&](const unsigned char* at) -> std::optional<Quick> {
    if (equal_at(at)) return Quick{Quick::Type::Found};
    const auto scanned = static_cast<std::size_t>(at - begin);
    if (over_budget(spent, scanned, n)) return Quick{Quick::Type::GaveUp, scanned};
    return std::nullopt;
  };
  const unsigned char first = needle[0];
  const unsigned char last = needle[n - 1];
  const std::size_t rare_at = rare_at_;
  const unsigned char rare = needle[rare_at];
#if defined(__SSE2__)
  // Sixteen start positions at a time (every x86-64 processor has SSE2).
  {
    auto fold_of = [](unsigned char c) { return _mm_set1_epi8((c >= 'a' && c <= 'z') ? 0x20 : 0); };
    const __m128i first_fold = fold_of(first), last_fold = fold_of(last), rare_fold = fold_of(rare);
    const __m128i first_pattern = _mm_set1_epi8(static_cast<char>(first));
    const __m128i last_pattern = _mm_set1_epi8(static_cast<char>(last));
    const __m128i rare_pattern = _mm_set1_epi8(static_cast<char>(rare));
    while (last_start - p >= 15) {
      const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
      const __m128i middle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + rare_at));
      const __m128i both =
          _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(head, first_fold), first_pattern),
                                      _mm_cmpeq_epi8(_mm_or_si128(tail, last_fold), last_pattern)),
                        _mm_cmpeq_epi8(_mm_or_si128(middle, rare_fold), rare_pattern));
      auto hits = static_cast<unsigned>(_mm_movemask_epi8(both));
      while (hits != 0) {
        if (auto done = check(p + std::countr_zero(hits))) return *done;
        hits &= hits - 1;
      }
      p += 16;
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Or-ing 0x20 folds a letter's capital onto it and maps no other byte there.
    const std::uint64_t first_fold = (first >= 'a' && first <= 'z') ? 0x20 * ones : 0;
    const std::uint64_t last_fold = (last >= 'a' && last <= 'z') ? 0x20 * ones : 0;
    const std::uint64_t rare_fold = (rare >= 'a' && rare <= 'z') ? 0x20 * ones : 0;
    const std::uint64_t first_pattern = first * ones;
    const std::uint64_t last_pattern = last * ones;
    const std::uint64_t rare_pattern = rare * ones;
    while (last_start - p >= 7) {
      const std::uint64_t head = load8(p);
      const std::uint64_t tail = load8(p + n - 1);
      const std::uint64_t middle = load8(p + rare_at);
      std::uint64_t hits = zero_bytes((head | first_fold) ^ first_pattern) &
                           zero_bytes((tail | last_fold) ^ last_pattern) &
                           zero_bytes((middle | rare_fold) ^ rare_pattern);
      while (hits != 0) {
        if (auto done = check(p + (std::countr_zero(hits) >> 3))) return *done;
        hits &= hits - 1;
      }
      p += 8;
    }
  }
  for (; p <= last_start; ++p)
    if (auto done = check(p)) return *done;
  return {Quick::Type::Absent};
}

// Non-ASCII needle: every place where the raw bytes begin one of the characters that
// lower-case to the needle's first character is a candidate; from there the text is
// lowered character by character (with its full context, for the final sigma) and
// compared with the needle. All of those characters take two bytes or more, so the
// scan looks for their first two bytes, sixteen positions at a time where it can.
LowerMatcher::Quick LowerMatcher::find_from_first(std::string_view text) const {
  const unsigned char* const begin = bytes(text);
  const unsigned char* const end = begin + text.size();
  const unsigned char* const needle = bytes(needle_);
  const std::size_t n = needle_.size();
  std::size_t spent = 0;
  auto matches_at = [&](const unsigned char* p) {
    char buffer[12];
    std::size_t matched = 0;
    while (p < end) {
      ++spent;
      const Decoded d = decode(p, end);
      std::size_t m;
      const char* lowered;
      if (!d.valid) {
        m = d.size;
        lowered = reinterpret_cast<const char*>(p);
      } else if (*p < 0x80) {
        buffer[0] = static_cast<char>(ascii_lower(*p));
        m = 1;
        lowered = buffer;
      } else {
        m = lower_into(d, begin, p, end, buffer);
        lowered = buffer;
      }
      for (std::size_t i = 0; i < m; ++i) {
        if (static_cast<unsigned char>(lowered[i]) != needle[matched]) return false;
        if (++matched == n) return true;
      }
      p += d.size;
    }
    return false;
  };
  // Checks the candidate at `at`: Found, or GaveUp when comparing has cost too much.
  auto check = [&](const unsigned char* at) -> std::optional<Quick> {
    if (matches_at(at)) return Quick{Quick::Type::Found};
    const auto scanned = static_cast<std::size_t>(at - begin);
    if (over_budget(spent, scanned, n)) return Quick{Quick::Type::GaveUp, scanned};
    return std::nullopt;
  };
  auto starts_here = [&](const unsigned char* p) {
    for (const std::string& s : first_sources_)
      if (static_cast<std::size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0)
        return true;
    return false;
  };
  const unsigned char* p = begin;
#if defined(__SSE2__)
  if (first_sources_.size() <= 8) {
    __m128i lead[8];
    __m128i second[8];
    const std::size_t k = first_sources_.size();
    for (std::size_t i = 0; i < k; ++i) {
      lead[i] = _mm_set1_epi8(first_sources_[i][0]);
      second[i] = _mm_set1_epi8(first_sources_[i][1]);
    }
    while (end - p >= 17) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      __m128i any = _mm_setzero_si128();
      for (std::size_t i = 0; i < k; ++i)
        any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(a, lead[i]), _mm_cmpeq_epi8(b, second[i])));
      auto hits = static_cast<unsigned>(_mm_movemask_epi8(any));
      while (hits != 0) {
        const unsigned char* at = p + std::countr_zero(hits);
        if (starts_here(at))
          if (auto done = check(at)) return *done;
        hits &= hits - 1;
      }
      p += 16;
    }
  }
#endif
  for (; p < end; ++p)
    if (starts_here(p))
      if (auto done = check(p)) return *done;
  return {Quick::Type::Absent};
}

bool LowerMatcher::find_exact(std::string_view text, std::size_t from) const {
  const std::size_t n = needle_.size();
  const unsigned char* needle = bytes(needle_);
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  const unsigned char first = needle[0];
  const bool first_ascii = first < 0x80;
  const bool first_letter = first >= 'a' && first <= 'z';
  // Bytes that can begin a match when nothing is half-matched: for an ASCII first byte,
  // the byte itself (either case for a letter) and the lead bytes of the few non-ASCII
  // characters that lower-case to it; for a non-ASCII first byte, any non-ASCII byte.
  const std::uint64_t first_mask = (first_letter ? 0x20 : 0x00) * ones;
  const std::uint64_t first_pattern = first * ones;

  std::size_t state = 0;  // bytes of the needle matched so far
  auto feed = [&](unsigned char b) {
    while (state > 0 && b != needle[state]) state = fallback_[state - 1];
    if (b == needle[state]) ++state;
    return state == n;
  };

  const unsigned char* p = begin + from;
  char buffer[12];
  while (p < end) {
    if (state == 0) {
      // Skip, eight bytes at a time, to the next byte that may start a match.
      if (first_ascii) {
        while (end - p >= 8) {
          const std::uint64_t x = load8(p);
          bool hit = has_zero_byte((x | first_mask) ^ first_pattern);
          for (unsigned char lead : special_leads_) hit = hit || has_zero_byte(x ^ (lead * ones));
          if (hit) break;
          p += 8;
        }
        while (p < end) {
          const unsigned char b = *p;
          if ((b | (first_mask & 0xFF)) == first) break;
          bool lead = false;
          for (unsigned char l : special_leads_) lead = lead || b == l;
          if (lead) break;
          ++p;
        }
      } else {
        while (end - p >= 8 && (load8(p) & highs) == 0) p += 8;
        while (p < end && *p < 0x80) ++p;
      }
      if (p >= end) break;
    }
    const unsigned char b = *p;
    if (b < 0x80) {
      if (feed(ascii_lower(b))) return true;
      ++p;
      continue;
    }
    Decoded d = decode(p, end);
    if (!d.valid) {
      for (std::size_t i = 0; i < d.size; ++i)
        if (feed(p[i])) return true;
    } else {
      const std::size_t m = lower_into(d, begin, p, end, buffer);
      for (std::size_t i = 0; i < m; ++i)
        if (feed(static_cast<unsigned char>(buffer[i]))) return true;
    }
    p += d.size;
  }
  return false;
}

std::string fold_for_search(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const unsigned char* begin = bytes(text);
  const unsigned char* end = begin + text.size();
  char buffer[12];
  for (const unsigned char* p = begin; p < end;) {
    const FoldStep step = fold_step(begin, p, end, buffer);
    out.append(buffer, step.out);
    p += step.in;
  }
  return out;
}

namespace {
bool all_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

FoldedMatcher::FoldedMatcher(std::string_view word)
    : needle_(fold_for_search(word)),
      ascii_(all_ascii(needle_)),
      raw_(ascii_ ? std::string_view(needle_) : std::string_view()) {
  fallback_.assign(needle_.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle_.size(); ++i) {
    while (k > 0 && needle_[i] != needle_[k]) k = fallback_[k - 1];
    if (needle_[i] == needle_[k]) ++k;
    fallback_[i] = static_cast<std::uint32_t>(k);
  }
  if (!ascii_) {
    const std::size_t at =
        static_cast<std::size_t>(std::find_if(needle_.begin(), needle_.end(),
                                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
                                 needle_.begin());
    const Decoded first = decode(bytes(needle_) + at, bytes(needle_) + needle_.size());
    if (!first.valid) {
      every_wide_ = true;
      return;
    }
    first_wide_.assign(needle_, at, first.size);
    add_feeder(first.cp);
    const ucd::LowerSource* begin = ucd::fold_sources;
    const ucd::LowerSource* end = begin + ucd::fold_source_count;
    const ucd::LowerSource* it = std::lower_bound(
        begin, end, first.cp, [](const ucd::LowerSource& s, char32_t cp) { return s.lowered < cp; });
    for (; it != end && it->lowered == first.cp; ++it) add_feeder(it->source);
    return;
  }
  for (unsigned char c : needle_) in_needle_[c] = true;
  for (std::size_t i = 0; i < ucd::fold_to_ascii_count; ++i) {
    const char32_t cp = ucd::fold_to_ascii[i];
    char buffer[4];
    const std::size_t size = encode(cp, buffer);
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    char32_t folded[3];
    const std::size_t n = fold_code_points({cp, size, true}, b, b, b + size, folded);
    bool any = n == 0;
    for (std::size_t k = 0; k < n; ++k) any = any || (folded[k] < 0x80 && in_needle_[folded[k]]);
    if (any) add_feeder(cp);
  }
}

void FoldedMatcher::add_feeder(char32_t cp) {
  char buffer[4];
  if (encode(cp, buffer) < 2) return;
  const auto lead = static_cast<unsigned char>(buffer[0]);
  const auto second = static_cast<unsigned char>(buffer[1]);
  if (lead < 0xC0 || second < 0x80 || second > 0xBF) return;
  feeding_pairs_[lead - 0xC0] |= std::uint64_t{1} << (second - 0x80);
  if (std::find(feeding_leads_.begin(), feeding_leads_.end(), lead) == feeding_leads_.end())
    feeding_leads_.push_back(lead);
}

bool FoldedMatcher::feeds(std::string_view folded, bool valid) const {
  if (every_wide_) return true;
  if (!valid) return false;
  if (!ascii_) return folded.find(first_wide_) != std::string_view::npos;
  if (folded.empty()) return true;
  for (char c : folded) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && in_needle_[b]) return true;
  }
  return false;
}

bool FoldedMatcher::matches(std::string_view text, bool raw_tried) const {
  if (needle_.empty()) return true;
  if (ascii_ && !raw_tried && raw_.matches(text)) return true;
  return find_around(text);
}

// An occurrence the raw search cannot see holds a non-ASCII character that feeds the
// needle: for an ASCII needle one whose folded form holds a byte of the needle or nothing
// (a lone accent), for any other needle any non-ASCII character. Around each such
// character the text is folded from up to the needle's length before it and run through
// the automaton until no partial match reaches back to it. Stretches never overlap: one
// that starts where the last ended goes on with the state it left.
bool FoldedMatcher::find_around(std::string_view text) const {
  const std::size_t n = needle_.size();
  const unsigned char* const needle = bytes(needle_);
  const unsigned char* const begin = bytes(text);
  const unsigned char* const end = begin + text.size();
  std::size_t state = 0;
  auto feed = [&](unsigned char b) {
    while (state > 0 && b != needle[state]) state = fallback_[state - 1];
    if (b == needle[state]) ++state;
    return state == n;
  };
  char buffer[12];
  const unsigned char* folded_to = begin;  // the text before this has been folded
  // Whether the two bytes at q begin a character that may feed the needle.
  auto may_feed = [&](const unsigned char* q) {
    const unsigned char lead = q[0];
    if (every_wide_) return lead >= 0x80;
    if (lead < 0xC0 || end - q < 2 || q[1] < 0x80 || q[1] > 0xBF) return false;
    return ((feeding_pairs_[lead - 0xC0] >> (q[1] - 0x80)) & 1) != 0;
  };
  const std::size_t leads = feeding_leads_.size();
  const unsigned char* p = begin;
  while (p < end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time to the next byte that leads a possible feeder.
    if (leads <= 8 && !every_wide_) {
      __m128i lead[8];
      for (std::size_t i = 0; i < leads; ++i) lead[i] = _mm_set1_epi8(static_cast<char>(feeding_leads_[i]));
      while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(x) == 0) {
          p += 16;
          continue;
        }
        __m128i any = _mm_setzero_si128();
        for (std::size_t i = 0; i < leads; ++i) any = _mm_or_si128(any, _mm_cmpeq_epi8(x, lead[i]));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(any));
        if (hits == 0) {
          p += 16;
          continue;
        }
        p += std::countr_zero(hits);
        break;
      }
    } else if (!every_wide_) {
      // Too many lead bytes to compare with: every lead byte (0xC0 and above) in turn,
      // through the two-byte table, continuation bytes never looked at.
      const __m128i below_leads = _mm_set1_epi8(static_cast<char>(0xBF));
      bool found = false;
      while (!found && end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: greater than 0xBF means 0xC0 to 0xFF or ASCII; the high bit keeps the first.
        auto hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, below_leads), x)));
        for (; hits != 0; hits &= hits - 1) {
          const unsigned char* q = p + std::countr_zero(hits);
          if (q >= folded_to && may_feed(q)) {
            p = q;
            found = true;
            break;
          }
        }
        if (!found) p += 16;
      }
    }
#endif
    while (end - p >= 8 && (load8(p) & highs) == 0) p += 8;
    if (p >= end) break;
    if (p < folded_to || !may_feed(p)) {
      ++p;
      continue;
    }
    const unsigned char* const at = p;
    const FoldStep here = fold_step(begin, at, end, buffer);
    if (!feeds(std::string_view(buffer, here.out), decode(at, end).valid)) {
      p += here.in;
      continue;
    }
    // Back by up to n - 1 folded bytes, not into what was folded already.
    const unsigned char* start = at;
    for (std::size_t back = 0; start > folded_to && back + 1 < n;) {
      const unsigned char* prev = previous_start(folded_to, start);
      const Decoded d = decode(prev, end);
      if (!d.valid || prev + d.size != start) {
        prev = start - 1;
        back += 1;
      } else {
        back += fold_step(begin, prev, end, buffer).out;
      }
      start = prev;
    }
    if (start > folded_to) state = 0;
    const unsigned char* r = start;
    while (r < end) {
      const FoldStep step = fold_step(begin, r, end, buffer);
      for (std::size_t i = 0; i < step.out; ++i)
        if (feed(static_cast<unsigned char>(buffer[i]))) return true;
      r += step.in;
      if (r > at && state == 0) break;
    }
    folded_to = r;
    p = r;
  }
  return false;
}

bool contains_lowered(std::string_view text, std::string_view query) {
  return LowerMatcher(query).matches(text);
}

bool is_valid_utf8(std::string_view text) {
  const unsigned char* p = bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    while (end - p >= 8 && (load8(p) & highs) == 0) p += 8;
    if (p >= end) break;
    // The common two- and three-byte forms inline; the rest through the full decoder.
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
    } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      p += 2;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && end - p >= 3 &&
               (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      p += 3;
    } else {
      const Decoded d = decode(p, end);
      if (!d.valid) return false;
      p += d.size;
    }
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  const unsigned char* p = bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    Decoded d = decode(p, end);
    if (d.valid)
      out.append(reinterpret_cast<const char*>(p), d.size);
    else
      out.append("\xEF\xBF\xBD");
    p += d.size;
  }
  return out;
}

std::size_t count_code_points(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace larkspan
