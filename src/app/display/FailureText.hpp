#pragma once
// The sentence a failure shows on screen: a base::Error's own sentence, passed through the display
// redaction, or none (cancellations, errors without a sentence). Any thread.

#include <exception>
#include <optional>

#include <QString>

namespace pellora::app {

std::optional<QString> shownFailureSentence(const std::exception_ptr& error);
// The same, or `fallback` when the failure carries no sentence of its own.
QString shownFailureSentence(const std::exception_ptr& error, const QString& fallback);

}  // namespace pellora::app
