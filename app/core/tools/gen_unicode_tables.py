#!/usr/bin/env python3
"""Generates the core's Unicode tables from the Unicode Character Database.

Reads UnicodeData.txt, SpecialCasing.txt, PropList.txt and DerivedCoreProperties.txt
from UCD_DIR and writes OUT_DIR/unicode_tables.h and OUT_DIR/unicode_tables.cpp:

- the full default lower-case mapping: a per-code-point delta in a two-stage table,
  with the few one-to-many mappings (SpecialCasing's unconditional rows) listed apart;
  the context-dependent final sigma is applied by the code, not by the table;
- a property byte per code point: White_Space, Cased, Case_Ignorable (the last two
  decide the final-sigma context);
- the non-ASCII code points whose lower-case form holds an ASCII character, which the
  case-insensitive search needs to know when the query begins with an ASCII character;
- the accent folding of the word search: for each lower-case code point, the base letter
  its canonical decomposition leaves once the combining accents are taken off (the marks
  of the combining-diacritics blocks fold to nothing), and the non-ASCII code points whose
  lower-cased, folded form holds an ASCII character or nothing at all.

Usage: gen_unicode_tables.py UCD_DIR OUT_DIR
"""
import os
import sys

MAX_CP = 0x110000
BLOCK_SHIFT = 8
BLOCK = 1 << BLOCK_SHIFT
SPECIAL = 0x7FFFFFFF  # delta marker: look the code point up in the special list

WHITE_SPACE, CASED, CASE_IGNORABLE = 1, 2, 4


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_range(field):
    if ".." in field:
        first, last = field.split("..")
        return range(int(first, 16), int(last, 16) + 1)
    return range(int(field, 16), int(field, 16) + 1)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    ucd, out = sys.argv[1], sys.argv[2]

    lower = {}  # code point -> tuple of code points, only where it differs
    decomposition = {}  # canonical decompositions only (no <tag>)
    category = {}
    for fields in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        cp = int(fields[0], 16)
        category[cp] = fields[2]
        if fields[5] and not fields[5].startswith("<"):
            decomposition[cp] = tuple(int(x, 16) for x in fields[5].split())
        if fields[13]:
            lower[cp] = (int(fields[13], 16),)

    final_sigma_seen = False
    for fields in data_lines(os.path.join(ucd, "SpecialCasing.txt")):
        # code; lower; title; upper; (condition_list;)
        cp = int(fields[0], 16)
        to = tuple(int(x, 16) for x in fields[1].split())
        conditions = fields[4] if len(fields) > 4 and fields[4] else ""
        if conditions:
            if conditions == "Final_Sigma":
                if (cp, to) != (0x03A3, (0x03C2,)):
                    sys.exit("unexpected Final_Sigma row for %04X" % cp)
                final_sigma_seen = True
            # Language-specific rows are not part of the default mapping.
            continue
        if to == (cp,):
            continue  # maps to itself, as UnicodeData already says
        lower[cp] = to
    if not final_sigma_seen:
        sys.exit("SpecialCasing.txt has no Final_Sigma row for U+03A3")

    props = bytearray(MAX_CP)
    for fields in data_lines(os.path.join(ucd, "PropList.txt")):
        if fields[1] == "White_Space":
            for cp in code_range(fields[0]):
                props[cp] |= WHITE_SPACE
    for fields in data_lines(os.path.join(ucd, "DerivedCoreProperties.txt")):
        if fields[1] == "Cased":
            for cp in code_range(fields[0]):
                props[cp] |= CASED
        elif fields[1] == "Case_Ignorable":
            for cp in code_range(fields[0]):
                props[cp] |= CASE_IGNORABLE

    deltas = [0] * MAX_CP
    specials = []
    for cp, to in sorted(lower.items()):
        if len(to) == 1:
            deltas[cp] = to[0] - cp
        else:
            if len(to) > 3:
                sys.exit("lower-case mapping of %04X is longer than 3" % cp)
            deltas[cp] = SPECIAL
            specials.append((cp, to))

    # Lower-cased ASCII must stay a plain table lookup: check the assumption.
    for cp in range(0x80):
        want = cp + 32 if 0x41 <= cp <= 0x5A else cp
        if cp + deltas[cp] != want:
            sys.exit("unexpected lower-case mapping in ASCII at %02X" % cp)

    def lowered(cp):
        d = deltas[cp]
        return dict(specials)[cp] if d == SPECIAL else (cp + d,)

    to_ascii = [cp for cp in range(0x80, MAX_CP)
                if deltas[cp] != 0 and any(c < 0x80 for c in lowered(cp))]

    # Accent folding. A mark of the combining-diacritics blocks is an accent: it folds to
    # nothing. A code point whose full canonical decomposition is one base and accents
    # folds to that base, lower-cased. Everything else (letters such as "ø" or "ł" that
    # have no decomposition, Hangul, ...) stays as it is.
    accent_blocks = ((0x0300, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF),
                     (0xFE20, 0xFE2F))

    def is_accent(cp):
        return category.get(cp) == "Mn" and any(a <= cp <= b for a, b in accent_blocks)

    def decompose(cp):
        if cp not in decomposition:
            return (cp,)
        return tuple(c for part in decomposition[cp] for c in decompose(part))

    DROP = 1  # fold value: the code point folds to nothing (0: it stays as it is)
    fold = [0] * MAX_CP
    for cp in range(0x80, MAX_CP):
        if is_accent(cp):
            fold[cp] = DROP
            continue
        parts = decompose(cp)
        bases = [c for c in parts if not is_accent(c)]
        if len(parts) > 1 and len(bases) == 1:
            base = lowered(bases[0])
            if len(base) == 1 and base[0] != cp:
                fold[cp] = base[0]
    for cp in range(MAX_CP):
        if fold[cp] > DROP and (fold[fold[cp]] != 0 or fold[cp] < 0x80 and fold[cp] != lowered(fold[cp])[0]):
            sys.exit("accent folding of %04X is not final" % cp)

    def folded(cp):
        out = []
        for c in lowered(cp):
            f = fold[c]
            if f == 0:
                out.append(c)
            elif f != DROP:
                out.append(f)
        return out

    # Who folds into what: (a non-ASCII code point of the folded form, source) pairs.
    fold_sources = sorted({(c, cp) for cp in range(0x80, MAX_CP)
                           if fold[cp] != 0 or deltas[cp] != 0
                           for c in folded(cp) if c >= 0x80 and c != cp} |
                          {(0x03C2, 0x03A3)})  # the final sigma, decided by context

    fold_to_ascii = [cp for cp in range(0x80, MAX_CP)
                     if (fold[cp] != 0 or deltas[cp] != 0)
                     and (not folded(cp) or any(c < 0x80 for c in folded(cp)))]

    def two_stage(values):
        blocks, index, stage2 = {}, [], []
        for start in range(0, MAX_CP, BLOCK):
            block = tuple(values[start:start + BLOCK])
            if block not in blocks:
                blocks[block] = len(blocks)
                stage2.extend(block)
            index.append(blocks[block])
        return index, stage2

    # Inverse view for the search: every character whose lower-case form begins with a
    # given code point, by that code point (the capital sigma also gives the final
    # sigma), and the code points that occur only later in a one-to-many mapping.
    sources = sorted({(lowered(cp)[0], cp) for cp in range(MAX_CP) if deltas[cp] != 0} |
                     {(0x03C2, 0x03A3)})
    inner = sorted({c for _, to in specials for c in to[1:]})

    lower_index, lower_blocks = two_stage(deltas)
    prop_index, prop_blocks = two_stage(list(props))
    fold_index, fold_blocks = two_stage(fold)

    def rows(values, per_line=16):
        values = list(values)
        return ",\n".join("    " + ", ".join(str(v) for v in values[i:i + per_line])
                          for i in range(0, len(values), per_line))

    os.makedirs(out, exist_ok=True)
    header = """// Generated by app/core/tools/gen_unicode_tables.py from the Unicode Character
// Database; do not edit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace larkspan::ucd {

inline constexpr unsigned block_shift = %(shift)d;
inline constexpr char32_t block_mask = %(mask)d;
inline constexpr std::int32_t special_delta = 0x7FFFFFFF;

inline constexpr std::uint8_t white_space = %(ws)d;
inline constexpr std::uint8_t cased = %(cased)d;
inline constexpr std::uint8_t case_ignorable = %(ci)d;

extern const std::uint16_t lower_index[%(nidx)d];
extern const std::int32_t lower_blocks[%(nlb)d];
extern const std::uint16_t prop_index[%(nidx)d];
extern const std::uint8_t prop_blocks[%(npb)d];

struct SpecialLower {
  char32_t from;
  char32_t to[3];
  std::uint8_t length;
};
inline constexpr std::size_t special_lower_count = %(nsp)d;
extern const SpecialLower special_lower[special_lower_count];

// Non-ASCII code points whose lower-case form holds an ASCII character.
inline constexpr std::size_t lower_to_ascii_count = %(nta)d;
extern const char32_t lower_to_ascii[lower_to_ascii_count];

// (lower-case first code point, source) pairs, sorted: who lower-cases into what.
struct LowerSource {
  char32_t lowered;
  char32_t source;
};
inline constexpr std::size_t lower_source_count = %(nsrc)d;
extern const LowerSource lower_sources[lower_source_count];
// Code points that a one-to-many mapping produces after its first one.
inline constexpr std::size_t lower_inner_count = %(ninner)d;
extern const char32_t lower_inner[lower_inner_count];

// Accent folding of a lower-case code point: 0 when it stays as it is, fold_drop when it
// is an accent that folds to nothing, otherwise the base letter it folds to.
inline constexpr char32_t fold_drop = 1;
extern const std::uint16_t fold_index[%(nidx)d];
extern const char32_t fold_blocks[%(nfb)d];
// Non-ASCII code points whose lower-cased, folded form holds an ASCII character or is
// empty.
inline constexpr std::size_t fold_to_ascii_count = %(nfa)d;
extern const char32_t fold_to_ascii[fold_to_ascii_count];

// (code point of a folded form, source) pairs, sorted: who folds into what.
inline constexpr std::size_t fold_source_count = %(nfs)d;
extern const LowerSource fold_sources[fold_source_count];

// cp must be below 0x110000.
inline char32_t accent_fold(char32_t cp) {
  return fold_blocks[(static_cast<std::size_t>(fold_index[cp >> block_shift]) << block_shift) |
                     (cp & block_mask)];
}

// cp must be below 0x110000.
inline std::int32_t lower_delta(char32_t cp) {
  return lower_blocks[(static_cast<std::size_t>(lower_index[cp >> block_shift]) << block_shift) |
                      (cp & block_mask)];
}
inline std::uint8_t properties(char32_t cp) {
  return prop_blocks[(static_cast<std::size_t>(prop_index[cp >> block_shift]) << block_shift) |
                     (cp & block_mask)];
}

}  // namespace larkspan::ucd
""" % dict(shift=BLOCK_SHIFT, mask=BLOCK - 1, ws=WHITE_SPACE, cased=CASED, ci=CASE_IGNORABLE,
           nidx=len(lower_index), nlb=len(lower_blocks), npb=len(prop_blocks),
           nsp=len(specials), nta=len(to_ascii), nsrc=len(sources), ninner=len(inner),
           nfb=len(fold_blocks), nfa=len(fold_to_ascii), nfs=len(fold_sources))

    special_rows = ",\n".join(
        "    {0x%04X, {%s}, %d}" % (cp, ", ".join("0x%04X" % c for c in (to + (0,) * 3)[:3]), len(to))
        for cp, to in specials)
    source = """// Generated by app/core/tools/gen_unicode_tables.py from the Unicode Character
// Database; do not edit.
#include "unicode_tables.h"

namespace larkspan::ucd {

const std::uint16_t lower_index[] = {
%s
};
const std::int32_t lower_blocks[] = {
%s
};
const std::uint16_t prop_index[] = {
%s
};
const std::uint8_t prop_blocks[] = {
%s
};
const SpecialLower special_lower[] = {
%s
};
const char32_t lower_to_ascii[] = {
%s
};
const LowerSource lower_sources[] = {
%s
};
const char32_t lower_inner[] = {
%s
};
const std::uint16_t fold_index[] = {
%s
};
const char32_t fold_blocks[] = {
%s
};
const char32_t fold_to_ascii[] = {
%s
};
const LowerSource fold_sources[] = {
%s
};

}  // namespace larkspan::ucd
""" % (rows(lower_index), rows(lower_blocks), rows(prop_index), rows(prop_blocks),
       special_rows, rows("0x%04X" % cp for cp in to_ascii),
       rows(("{0x%04X, 0x%04X}" % pair for pair in sources), 6),
       rows("0x%04X" % cp for cp in inner), rows(fold_index), rows(fold_blocks),
       rows("0x%04X" % cp for cp in fold_to_ascii),
       rows(("{0x%04X, 0x%04X}" % pair for pair in fold_sources), 6))

    for name, text in (("unicode_tables.h", header), ("unicode_tables.cpp", source)):
        with open(os.path.join(out, name), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
