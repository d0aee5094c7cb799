#include "ui/Formatters.hpp"

#include <cmath>

#include <QLocale>

namespace pellora::ui::formatters {

QString percent(double fraction) {
    const QLocale locale;
    const double value = fraction * 100.0;
    if (!std::isfinite(value)) return locale.toString(value) + locale.percent();
    // Half-even, as number formatters round percentages.
    const double rounded = std::nearbyint(value);
    return locale.toString(rounded, 'f', 0) + locale.percent();
}

}  // namespace pellora::ui::formatters
