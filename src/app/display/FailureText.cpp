#include "app/display/FailureText.hpp"

#include "base/Error.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/components/ComponentRules.hpp"

namespace pellora::app {

std::optional<QString> shownFailureSentence(const std::exception_ptr& error) {
    if (!error || base::isCancellation(error)) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const base::Error& failure) {
        if (failure.userMessage().empty()) return std::nullopt;
        return ui::chrome::bannerDetails(QString::fromStdString(failure.userMessage()));
    } catch (...) {
        return std::nullopt;
    }
}

QString shownFailureSentence(const std::exception_ptr& error, const QString& fallback) {
    return shownFailureSentence(error).value_or(fallback);
}

}  // namespace pellora::app
