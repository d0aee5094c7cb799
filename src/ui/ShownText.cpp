#include "ui/ShownText.hpp"

#include "base/SecretRedactor.hpp"

namespace pellora::ui {

QString redactedForDisplay(const QString& text) {
    if (text.isEmpty()) return text;
    return QString::fromStdString(base::SecretRedactor::redactQueryValues(text.toStdString()));
}

std::optional<QString> redactedForDisplay(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return redactedForDisplay(*text);
}

}  // namespace pellora::ui
