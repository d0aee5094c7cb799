#include "core/search/IndexerBackoff.hpp"

#include <algorithm>
#include <cmath>

#include "base/Numbers.hpp"
#include "base/text/Text.hpp"

namespace pellora::core::IndexerBackoff {

namespace {

double unitInterval(double value) {
    if (!(value > 0)) return 0;  // negatives and not-a-number
    return std::min(value, 1.0);
}

const base::DatePattern& httpDatePattern() {
    static const base::DatePattern pattern("EEE, dd MMM yyyy HH:mm:ss zzz", "GMT");
    return pattern;
}

}  // namespace

double delay(std::int64_t attempt, double base, double max, double jitter, double random) {
    const double j = unitInterval(jitter);
    const double r = unitInterval(random);
    const auto e = static_cast<int>(std::clamp<std::int64_t>(attempt, 0, 30));
    const double capped = std::min(base * std::ldexp(1.0, e), max);
    return capped * ((1 - j) + r * j);
}

std::optional<double> parseRetryAfter(const std::optional<std::string>& value, base::Date now) {
    if (!value) return std::nullopt;
    const std::string_view text = base::trimSpacesAndTabs(*value);
    if (text.empty()) return std::nullopt;
    if (const auto seconds = base::parseDouble(text)) {
        if (std::isfinite(*seconds) && *seconds >= 0) return *seconds;
        return std::nullopt;
    }
    if (const auto date = httpDatePattern().parse(text)) {
        return std::max(0.0, base::secondsBetween(now, *date));
    }
    return std::nullopt;
}

}  // namespace pellora::core::IndexerBackoff
