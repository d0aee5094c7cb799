#pragma once
// Optional numbers across the QML boundary: QML passes "no number" as undefined or null, and reads
// an absent number back as undefined. Any thread.

#include <optional>

#include <QVariant>

namespace pellora::ui {

// The number a QML value holds; absent for undefined, null or anything that is not a number.
inline std::optional<double> optionalNumber(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok) return std::nullopt;
    return number;
}

// The QML value of an optional number: undefined when absent.
inline QVariant variantOf(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace pellora::ui
