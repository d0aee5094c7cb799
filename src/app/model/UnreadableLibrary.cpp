/*
 * Builds the empty state for an unreadable library; the heading is localized, the failure sentence
 * passes through unchanged.
 */
#include "app/model/UnreadableLibrary.hpp"

#include "ui/Localized.hpp"

namespace pellora::app {

ui::EmptyStateValue unreadableLibraryState(const QString& failure) {
    return {.title = ui::localized("Couldn't open your library"),
            .message = failure,
            .symbol = QStringLiteral("exclamationmark.triangle")};
}

}  // namespace pellora::app
