#pragma once
// The activity screen's entry: its model over the application model's activity and titles and the
// container's torrent operations. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeActivityScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
