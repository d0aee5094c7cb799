#pragma once
// What a library screen shows in place of its titles while the library cannot be read: the
// heading, why (the failure sentence as the library reported it) and a warning symbol, with no tip
// and nothing to do. Home, Movies and TV Shows show the same state. Any thread.

#include <QString>

#include "ui/components/ComponentRules.hpp"

namespace pellora::app {

ui::EmptyStateValue unreadableLibraryState(const QString& failure);

}  // namespace pellora::app
