#pragma once
// The add sheet's entry: its model over the catalogue and the scheduler its debounce waits on.
// Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeAddTitleSheet(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
