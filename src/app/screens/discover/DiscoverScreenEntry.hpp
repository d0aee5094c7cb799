#pragma once
// The discover page's entry: its model over the catalogue, told the library's titles as they
// change. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeDiscoverScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
