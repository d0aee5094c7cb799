/*
 * Supplies the parts of the vocabulary that need run-time code: the edition labels, the text form
 * of an air date and its hash. Labels are found by using the enumerator's value as an index, and
 * the date text is built from zero-padded numbers.
 */
#include "core/release/ReleaseVocabulary.hpp"

#include <charconv>

#include "base/HashCombine.hpp"

namespace pellora::core {

namespace {

// Entries stand in the declaration order of Edition, because displayName indexes with the raw
// value. A new edition needs its label at the same position; an enumerator past the last entry
// would read outside the array.
constexpr std::array<std::string_view, 18> kEditionLabels{"Extended",
                                                          "Director's Cut",
                                                          "Theatrical",
                                                          "Unrated",
                                                          "Uncut",
                                                          "IMAX",
                                                          "Remastered",
                                                          "Restored",
                                                          "Special Edition",
                                                          "Ultimate Edition",
                                                          "Final Cut",
                                                          "Collector's Edition",
                                                          "Anniversary Edition",
                                                          "Criterion",
                                                          "Redux",
                                                          "Open Matte",
                                                          "Despecialized",
                                                          "Rogue Cut"};

// The width is a minimum, so longer numbers are kept whole: 7 at width 2 gives "07", and 12345 at
// width 4 stays "12345". The 24-byte buffer fits every 64-bit value, whose longest form has 20
// characters.
void appendPadded(std::string& out, std::int64_t value, std::size_t width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < width) out.append(width - length, '0');
    out.append(digits, length);
}

}  // namespace

std::string_view displayName(Edition edition) { return kEditionLabels[static_cast<std::size_t>(edition)]; }

std::string AirDate::description() const {
    std::string out;
    out.reserve(10);
    appendPadded(out, year, 4);
    out.push_back('-');
    appendPadded(out, month, 2);
    out.push_back('-');
    appendPadded(out, day, 2);
    return out;
}

}  // namespace pellora::core

std::size_t std::hash<pellora::core::AirDate>::operator()(const pellora::core::AirDate& d) const noexcept {
    // The seed carries the result from field to field. It covers the same three fields that
    // equality compares, so equal dates hash alike.
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, d.year);
    pellora::base::hashCombine(seed, d.month);
    pellora::base::hashCombine(seed, d.day);
    return seed;
}
