#pragma once
// The command palette's entry: its model over the main window's palette state, the library's
// titles, the catalogue and the scheduler its pause waits on. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeCommandPalette(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
