/*
 * Turns a caught exception into display text. The overload with a fallback asks the other one
 * first, so the choice of which failures have a sentence is made in one place.
 */
#include "app/display/FailureText.hpp"

#include "base/Error.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/Localized.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

std::optional<QString> shownFailureSentence(const std::exception_ptr& error) {
    // Null is ruled out first because std::rethrow_exception requires a non-null pointer.
    if (!error || base::isCancellation(error)) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const base::Error& failure) {
        // An empty message counts as no sentence, so the caller's fallback appears instead of
        // blank text.
        if (failure.userMessage().empty()) return std::nullopt;
        return ui::redactedForDisplay(ui::qtext(failure.userMessage()));
    } catch (...) {
        return std::nullopt;
    }
}

QString shownFailureSentence(const std::exception_ptr& error, const QString& fallback) {
    return shownFailureSentence(error).value_or(fallback);
}

QString genericFailureSentence() { return ui::localized("Something went wrong. Try again."); }

}  // namespace pellora::app
