#pragma once
// The calendar's entry: its model over the catalogue, the user's calendar and the clock. Main
// thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeCalendarScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
