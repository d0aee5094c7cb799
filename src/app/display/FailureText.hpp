#pragma once
// The sentence a failure shows on screen, the one place that turns a failure into one: a
// base::Error's own sentence, passed through the display redaction, or none (cancellations, errors
// without a sentence, anything that is no base::Error). Any thread.

#include <exception>
#include <optional>

#include <QString>

namespace pellora::app {

std::optional<QString> shownFailureSentence(const std::exception_ptr& error);
// The same, or `fallback` when the failure carries no sentence of its own.
QString shownFailureSentence(const std::exception_ptr& error, const QString& fallback);

// What a failure without a sentence of its own says where nothing better fits: "Something went
// wrong. Try again."
QString genericFailureSentence();

}  // namespace pellora::app
