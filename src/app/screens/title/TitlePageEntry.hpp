#pragma once
// The title page's entry: its model over the application model's library, the catalogue and the
// scheduler the why-release sheet's dates follow. The page sets the id it shows. Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeTitlePage(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
