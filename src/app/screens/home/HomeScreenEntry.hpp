#pragma once
// The home page's entry: its model over the application model's titles and shelves. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeHomeScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
