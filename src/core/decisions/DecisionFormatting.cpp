/*
 * Turns scores, rates, sizes and moments into short display texts. The number functions choose
 * precision by magnitude and leave rounding to the base helper; only the date function depends on
 * locale and time zone, through ICU.
 */
#include "core/decisions/DecisionFormatting.hpp"

#include <chrono>
#include <memory>

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include "base/Numbers.hpp"

namespace pellora::core {

std::string formatSignedScore(std::int64_t score) {
    std::string digits = std::to_string(score);
    return score > 0 ? "+" + digits : digits;
}

std::string formatMegabytesPerMinute(double rate) { return base::formatFixed(rate, rate < 100.0 ? 1 : 0); }

std::string formatByteSize(std::int64_t bytes) {
    const double count = static_cast<double>(bytes);
    const double gigabytes = count / 1073741824.0;
    // The unit is chosen before rounding, so one byte short of 2^30 reads "1024 MB", not "1.0 GB".
    if (gigabytes >= 1.0) return base::formatFixed(gigabytes, 1) + " GB";
    return base::formatFixed(count / 1048576.0, 0) + " MB";
}

std::string formatLocalDateTime(base::Date date) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    // ICU's factory can return null, in which case the ISO 8601 text stands in.
    if (!format) return base::formatIso8601(date);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace pellora::core
