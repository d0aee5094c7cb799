#pragma once
// Locale-free operations on UTF-8 text (ICU underneath): normalisation, case mapping, folding,
// trimming, user-perceived characters and numeric ordering. Inputs are well-formed UTF-8 (see
// repairUtf8); nothing here reads the process locale or the user's language, so results are the same
// on every machine. All functions are safe to call from any thread.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::base {

// --- Normalisation ---------------------------------------------------------------------------------

// Canonical composition (NFC). ASCII text is returned unchanged without calling ICU.
std::string toNfc(std::string_view text);
bool isNfc(std::string_view text);
// Canonical decomposition (NFD).
std::string toNfd(std::string_view text);

// --- Case (full Unicode mappings in the root locale: "I" never becomes a dotless i) ----------------

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// Unicode full case folding ("ß" folds to "ss"); for caseless matching.
std::string foldCase(std::string_view text);
// Lower-cases A-Z only; for protocol tokens and other ASCII-only keys.
std::string toAsciiLower(std::string_view text);
constexpr char toAsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool equalsAsciiCaseInsensitive(std::string_view a, std::string_view b) noexcept;
bool startsWithAsciiCaseInsensitive(std::string_view text, std::string_view prefix) noexcept;

// Case- and diacritic-insensitive folding, the same on every machine: letters are lower-cased and
// diacritical marks are removed ("Amélie" gives "amelie", "ÉCOLE" gives "ecole"). Spaces, punctuation
// and width are kept; the result is NFC.
std::string foldCaseAndDiacritics(std::string_view text);

// --- Trimming (by Unicode scalar, at both ends) ----------------------------------------------------

// "White space and line breaks": space separators, tab, U+000A-U+000D, U+0085, U+2028, U+2029.
std::string_view trimWhitespaceAndNewlines(std::string_view text) noexcept;
// "Blanks": space separators (Zs) and tab; line breaks stay.
std::string_view trimBlanks(std::string_view text) noexcept;
// Only U+0020 and U+0009.
std::string_view trimSpacesAndTabs(std::string_view text) noexcept;

// Splits at runs of white space and line breaks, drops the empty pieces and joins them with one
// space: "  a \n\t b " gives "a b".
std::string collapseWhitespace(std::string_view text);
// The pieces between runs of white space and line breaks, without empty pieces.
std::vector<std::string_view> splitAtWhitespace(std::string_view text);

// --- User-perceived characters (extended grapheme clusters, UAX #29) -------------------------------

// The clusters in order, as views into `text`. "e" + U+0301 is one cluster, so is a ZWJ emoji
// sequence, a flag and a Hangul syllable made of jamo.
std::vector<std::string_view> graphemeClusters(std::string_view text);
std::size_t graphemeCount(std::string_view text);
// The first `count` clusters (the whole text when it has fewer).
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// --- Ordering --------------------------------------------------------------------------------------

// The ordering of names shown in lists (file-name order): letter case and accents only break ties
// between otherwise equal texts, and runs of digits compare by numeric value, so "Episode 9" comes
// before "Episode 10". Root collation, independent of the process locale.
std::weak_ordering compareNumerically(std::string_view a, std::string_view b);

// A comparator for std::sort / std::stable_sort over compareNumerically.
struct NumericLess {
    bool operator()(std::string_view a, std::string_view b) const { return compareNumerically(a, b) < 0; }
};

// The same numeric ordering with letter case and width ignored altogether (secondary strength):
// "Show 2" and "show 2" are equivalent, so a stable sort keeps their order. Accents still count.
// For names and titles in lists that are ordered case-insensitively.
std::weak_ordering compareNumericallyIgnoringCase(std::string_view a, std::string_view b);

struct NumericCaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const { return compareNumericallyIgnoringCase(a, b) < 0; }
};

}  // namespace pellora::base
