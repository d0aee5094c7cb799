#pragma once
// The search screen's entry: its model over the library's titles, the catalogue, the recent
// searches' preferences and the scheduler its pause waits on. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeSearchScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
