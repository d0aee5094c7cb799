/*
 * Passes texts through the secret redactor, converting to UTF-8 and back; an empty or absent text
 * comes back as it was.
 */
#include "ui/ShownText.hpp"

#include "base/SecretRedactor.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::ui {

QString redactedForDisplay(const QString& text) {
    if (text.isEmpty()) return text;
    return ui::qtext(base::SecretRedactor::redactQueryValues(ui::utf8(text)));
}

std::optional<QString> redactedForDisplay(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return redactedForDisplay(*text);
}

}  // namespace pellora::ui
