#pragma once
// The library pages' entries, Movies and TV Shows: a page's model over the library's titles and
// the poster width's preference, fixed to its kind. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeMoviesScreen(const ScreenParts& parts, QObject* owner);
QObject* makeShowsScreen(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
