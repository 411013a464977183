#!/usr/bin/python3
"""Generates src/dbf/collation_tables.cpp: the key collation weight tables.

Each table orders the 256 bytes of a code page: the byte's character (Python's codec for
the code page) is placed by the Unicode collation of the table's language (ICU, through
PyICU from Debian's python3-icu; only this script uses ICU), then the rules of the table's
kind are imposed:

  identity     weight = byte value
  upper_first  ASCII keeps byte order; the code page's other letters join their case's
               alphabet where the language sorts them (not in CHINA and THAI, whose first
               128 weights are the bytes); the other characters follow DEL in collation
               order (a lead byte where the first character it begins sorts); bytes
               without a character come last
  adjacent     collation order, lower case first, each ASCII letter's upper case right after
               its lower case
  lower_first  other characters first, then every lower case letter, then every upper case
  caseless     upper and lower case share a weight; neighbouring groups are merged (ignored
               characters into the space, accent variants into their letter, then symbols)
               until the table has its count of distinct weights
  japanese     as caseless, but upper case weighs one less than its lower case

Windows tables put NUL first, then the space, then the other control characters. Anchor
weights are checked at the end; the script fails when a table breaks its kind.

Run (Debian's python, which has python3-icu): /usr/bin/python3 scripts/gen_collation_tables.py
    > src/dbf/collation_tables.cpp && clang-format -i src/dbf/collation_tables.cpp
"""

import sys
import unicodedata

import icu

# name, code page (Python codec), ICU locale, kind, distinct weights (caseless kinds)
TABLES = [
    ("DB437US0", "cp437", "en", "identity", None),
    ("DB850US0", "cp850", "en", "identity", None),
    ("DB866RU0", "cp866", "ru", "identity", None),
    ("DBHEBREW", "cp862", "he", "identity", None),
    ("DB865DA0", "cp865", "da", "upper_first", None),
    ("DB437NL0", "cp437", "nl", "upper_first", None),
    ("DB437FI0", "cp437", "fi", "upper_first", None),
    ("DB437DE0", "cp437", "de", "upper_first", None),
    ("DB437SV0", "cp437", "sv", "upper_first", None),
    ("DB437ES1", "cp437", "es", "upper_first", None),
    ("DB863CF1", "cp863", "fr_CA", "upper_first", None),
    ("DB850CF0", "cp850", "fr_CA", "upper_first", None),
    ("DB852HDC", "cp852", "hu", "upper_first", None),
    ("DB860PT0", "cp860", "pt", "upper_first", None),
    ("DB850PT0", "cp850", "pt", "upper_first", None),
    ("DB857TR0", "cp857", "tr", "upper_first", None),
    ("CHINA", "cp936", "zh", "upper_first", None),
    ("THAI", "cp874", "th", "upper_first", None),
    ("DB850NL0", "cp850", "nl", "adjacent", None),
    ("DB850DE0", "cp850", "de", "adjacent", None),
    ("DB850SV1", "cp850", "sv", "adjacent", None),
    ("DB852CZ0", "cp852", "cs", "adjacent", None),
    ("DB867CZ0", "kamenicky", "cs", "adjacent", None),
    ("DB852PO0", "cp852", "pl", "adjacent", None),
    ("DBWINWE0", "cp1252", "en", "adjacent", None),
    ("GRCP437", "cp437", "el", "adjacent", None),
    ("SLOVENE", "cp852", "sl", "lower_first", None),
    ("FOXDE437", "cp437", "de", "caseless", 95),
    ("FOXNO437", "cp437", "nb", "caseless", 96),
    ("FOXNO850", "cp850", "nb", "caseless", 103),
    ("FOXDEWIN", "cp1252", "de", "caseless", 148),
    ("FOXNOWIN", "cp1252", "nb", "caseless", 150),
    ("FOXCZWIN", "cp1250", "cs", "caseless", 165),
    ("FOXCZ895", "kamenicky", "cs", "caseless", 173),
    ("DB932JP1", "cp932", "ja", "japanese", 225),
]

WINDOWS_TABLES = {"DBWINWE0"}
# Tables whose first 128 weights are the bytes themselves.
BYTE_ORDER_BELOW_128 = {"CHINA", "THAI"}

# Exact weights the tables must have.
ANCHORS = {
    "DBWINWE0": dict(
        [(0x20, 1)]
        + [(b, b + 1) for b in range(0x01, 0x20)]
        + list(zip(b"0123456789", [111, 115, 117, 119, 121, 122, 123, 124, 125, 126]))
        + [(ord("a"), 127), (ord("A"), 128), (ord("b"), 144), (ord("B"), 145),
           (ord("z"), 246), (ord("Z"), 247)]
    ),
    "FOXDE437": {0x20: 127, ord("A"): 171, ord("a"): 171},
}

# Kamenicky (895): the DOS US page with Czech and Slovak letters in 0x80-0xAF.
KAMENICKY = [0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D, 0x011B, 0x011A,
             0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1, 0x00C9, 0x017E, 0x017D, 0x00F4,
             0x00F6, 0x00D3, 0x016F, 0x00DA, 0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD,
             0x0158, 0x0165, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,
             0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB]

MULTI_BYTE = {"cp936", "cp932"}


def characters(codec):
    """The character of each byte; None for a byte with none. A lead byte of a multi-byte
    code page stands for the first character it begins."""
    chars = []
    for b in range(256):
        if codec == "kamenicky":
            if 0x80 <= b < 0x80 + len(KAMENICKY):
                chars.append(chr(KAMENICKY[b - 0x80]))
                continue
            codec_used = "cp437"
        else:
            codec_used = codec
        try:
            chars.append(bytes([b]).decode(codec_used))
            continue
        except UnicodeDecodeError:
            pass
        char = None
        if codec in MULTI_BYTE:
            for trail in range(0x40, 0xFF):
                try:
                    char = bytes([b, trail]).decode(codec)
                    break
                except UnicodeDecodeError:
                    continue
        chars.append(char)
    return chars


# Windows orders fractions and superscripts after the digit they start with.
WINDOWS_RULES = "&0<\u00bc<\u00bd<\u00be &1<\u00b9 &2<\u00b2 &3<\u00b3"


def collator(locale, upper_first, strength=icu.Collator.TERTIARY, rules=""):
    c = icu.Collator.createInstance(icu.Locale(locale))
    if rules:
        c = icu.RuleBasedCollator(c.getRules() + rules)
    c.setStrength(strength)
    c.setAttribute(icu.UCollAttribute.CASE_FIRST,
                   icu.UCollAttributeValue.UPPER_FIRST if upper_first
                   else icu.UCollAttributeValue.LOWER_FIRST)
    return c


def is_letter(ch, case):
    return ch is not None and len(ch) == 1 and unicodedata.category(ch) == case


def collation_order(chars, coll, windows):
    """Bytes with a character in collation order (ties by byte value), then the others."""
    defined = [b for b in range(256) if chars[b] is not None]
    order = sorted(defined, key=lambda b: (coll.getSortKey(chars[b]), b))
    if windows:
        head = [0x00, 0x20] + list(range(0x01, 0x20))
        order = head + [b for b in order if b not in head]
    return order + [b for b in range(256) if chars[b] is None]


def upper_first_order(chars, locale, byte_order_below_128):
    coll = collator(locale, True)
    key = lambda b: coll.getSortKey(chars[b])
    order = list(range(0x80))
    cases = () if byte_order_below_128 else (("Lu", range(ord("A"), ord("Z") + 1)),
                                             ("Ll", range(ord("a"), ord("z") + 1)))
    for case, alphabet in cases:
        letters = sorted((b for b in range(0x80, 256) if is_letter(chars[b], case)), key=key)
        for b in reversed(letters):
            after = [a for a in alphabet if key(a) <= key(b)]
            anchor = after[-1] if after else alphabet[0] - 1
            order.insert(order.index(anchor) + 1, b)
        # Inserted in reverse, letters that share an anchor end up in collation order.
    rest = [b for b in collation_order(chars, coll, False) if b not in order]
    return order + rest


def adjacent_order(chars, locale, windows):
    rules = WINDOWS_RULES if windows else ""
    order = collation_order(chars, collator(locale, False, rules=rules), windows)
    for lower in range(ord("a"), ord("z") + 1):
        order.remove(lower - 32)
        order.insert(order.index(lower) + 1, lower - 32)
    return order


def lower_first_order(chars, locale):
    order = collation_order(chars, collator(locale, False), False)
    lowers = [b for b in order if is_letter(chars[b], "Ll")]
    uppers = [b for b in order if is_letter(chars[b], "Lu")]
    others = [b for b in order if b not in lowers and b not in uppers]
    return others + lowers + uppers


def permutation(order):
    weights = [0] * 256
    for weight, b in enumerate(order):
        weights[b] = weight
    return weights


def anchored_permutation(order, anchors, chars):
    """Anchored bytes take their weights; the characters between two anchors in the order
    fill the places between their weights, bytes without a character the places left over
    (then the end)."""
    weights = dict(anchors)
    ranked = sorted(anchors, key=lambda b: anchors[b])
    assert [b for b in order if b in anchors] == ranked, "anchors out of collation order"
    bounds = [-1] + [anchors[b] for b in ranked] + [256]
    segments = [[] for _ in bounds[1:]]
    segment = 0
    for b in order:
        if b in anchors:
            segment += 1
        elif chars[b] is not None:
            segments[segment].append(b)
    spare = [b for b in order if chars[b] is None and b not in anchors]
    for (low, high), members in zip(zip(bounds, bounds[1:]), segments):
        places = list(range(low + 1, high))
        assert len(members) <= len(places), "too many characters between two anchors"
        members += [spare.pop(0) for _ in range(len(places) - len(members))]
        for b, weight in zip(members, places):
            weights[b] = weight
    return [weights[b] for b in range(256)]


def grouped(chars, locale, case_sensitive):
    """Groups of bytes equal in collation, in order: a letter's two cases form one group
    unless case_sensitive; characters the collation ignores (controls) and bytes without a
    character stay apart."""
    coll = collator(locale, True)
    empty = coll.getSortKey("")
    groups = []
    last = None
    for b in collation_order(chars, coll, False):
        key = ("apart", b)
        if chars[b] is not None:
            text = chars[b] if case_sensitive else chars[b].lower()
            key = coll.getSortKey(text) if coll.getSortKey(text) != empty else ("apart", b)
        if groups and key == last:
            groups[-1].append(b)
        else:
            groups.append([b])
        last = key
    return groups


def is_ignorable(chars, group, coll):
    return all(chars[b] is not None and coll.getSortKey(chars[b]) == coll.getSortKey("")
               for b in group)


def merge_to(groups, count, chars, locale, keep_case_apart):
    """Merges neighbouring groups, always from the end, until `count` remain: first the
    characters the collation ignores into the space after them, then groups equal at the
    primary level (accent variants into their letter), then groups without letters or
    digits."""
    coll = collator(locale, True)
    primary = collator(locale, True, icu.Collator.PRIMARY)

    def can_merge(i, rule):
        a, b = groups[i], groups[i + 1]
        if keep_case_apart and any(is_letter(chars[x], "Lu") for x in a + b):
            return False
        if rule == "ignorable":
            return is_ignorable(chars, a, coll) and (is_ignorable(chars, b, coll) or 0x20 in b)
        if rule == "primary":
            return primary_equal(chars, primary, a[0], b[0])
        return not is_alnum_group(chars, a) and not is_alnum_group(chars, b)

    for rule in ("ignorable", "primary", "symbols"):
        i = len(groups) - 2
        while len(groups) > count and i >= 0:
            if i + 1 < len(groups) and can_merge(i, rule):
                groups[i:i + 2] = [groups[i] + groups[i + 1]]
            i -= 1
    if len(groups) != count:
        raise SystemExit(f"cannot reach {count} weights (have {len(groups)})")
    return groups


def primary_equal(chars, coll, a, b):
    return chars[a] is not None and chars[b] is not None and \
        coll.getSortKey(chars[a]) == coll.getSortKey(chars[b])


def is_alnum_group(chars, group):
    return any(chars[b] is not None and chars[b].isalnum() for b in group)


def dense(groups, base):
    weights = [0] * 256
    for i, group in enumerate(groups):
        for b in group:
            weights[b] = base + i
    return weights


def caseless_table(name, chars, locale, count):
    groups = grouped(chars, locale, False)
    anchors = ANCHORS.get(name)
    if not anchors:
        return dense(merge_to(groups, count, chars, locale, False), 0)
    # The groups up to the space merge into it, those from it to 'A' until 'A' falls on
    # its weight.
    first_letter = next(i for i, g in enumerate(groups) if ord("A") in g)
    space = next(i for i, g in enumerate(groups) if 0x20 in g)
    head = merge_to(groups[:space + 1], 1, chars, locale, False)
    middle = merge_to(groups[space + 1:first_letter], anchors[ord("A")] - anchors[0x20] - 1,
                      chars, locale, False)
    tail = merge_to(groups[first_letter:], count - len(head) - len(middle), chars, locale, False)
    return dense(head + middle + tail, anchors[0x20])


def japanese_table(chars, locale, count):
    return dense(merge_to(grouped(chars, locale, True), count, chars, locale, True), 0)


def build(name, codec, locale, kind, count):
    chars = characters(codec)
    windows = name in WINDOWS_TABLES
    if kind == "identity":
        return list(range(256))
    if kind == "upper_first":
        return permutation(upper_first_order(chars, locale, name in BYTE_ORDER_BELOW_128))
    if kind == "adjacent" and name in ANCHORS:
        return anchored_permutation(adjacent_order(chars, locale, windows), ANCHORS[name], chars)
    if kind == "adjacent":
        return permutation(adjacent_order(chars, locale, windows))
    if kind == "lower_first":
        return permutation(lower_first_order(chars, locale))
    if kind == "caseless":
        return caseless_table(name, chars, locale, count)
    return japanese_table(chars, locale, count)


def check(name, kind, count, weights):
    letters = [(ord(c), ord(c) - 32) for c in "abcdefghijklmnopqrstuvwxyz"]
    permutation_kind = kind in ("identity", "upper_first", "adjacent", "lower_first")
    assert (sorted(weights) == list(range(256))) == permutation_kind, name
    if name in BYTE_ORDER_BELOW_128:
        assert weights[:128] == list(range(128)), name
    if kind == "upper_first":
        assert max(weights[u] for _, u in letters) < min(weights[l] for l, _ in letters), name
    if kind == "adjacent":
        assert all(weights[u] == weights[l] + 1 for l, u in letters), name
    if kind == "lower_first":
        assert all(weights[l] < weights[u] - 1 for l, u in letters), name
    if kind == "caseless":
        assert all(weights[u] == weights[l] for l, u in letters), name
        assert len(set(weights)) == count, name
    if kind == "japanese":
        assert all(weights[u] + 1 == weights[l] for l, u in letters), name
        assert len(set(weights)) == count, name
    for byte, weight in ANCHORS.get(name, {}).items():
        assert weights[byte] == weight, (name, hex(byte), weights[byte], weight)


def main():
    out = sys.stdout
    out.write("// Generated by scripts/gen_collation_tables.py; do not edit.\n\n")
    out.write('#include "dbf/collation.h"\n\nnamespace tessomar::dbf {\n\nnamespace {\n\n')
    for name, codec, locale, kind, count in TABLES:
        weights = build(name, codec, locale, kind, count)
        check(name, kind, count, weights)
        out.write(f"// {kind.replace('_', ' ')}, code page {codec}, {locale} order\n")
        out.write(f"constexpr std::uint8_t k{name}[256] = {{\n")
        for row in range(0, 256, 16):
            out.write("    " + ", ".join(str(w) for w in weights[row:row + 16]) + ",\n")
        out.write("};\n\n")
    out.write("constexpr TCollationTableInfo kTables[] = {\n")
    for name, *_ in TABLES:
        out.write(f'    {{"{name}", k{name}}},\n')
    out.write("};\n\n}  // namespace\n\n")
    out.write("std::span<const TCollationTableInfo> CollationTables() { return kTables; }\n\n")
    out.write("}  // namespace tessomar::dbf\n")


if __name__ == "__main__":
    main()
