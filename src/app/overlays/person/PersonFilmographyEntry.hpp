#pragma once
// The person sheet's entry: its model over the catalogue, showing the person the application model
// presents (and whoever it presents next while the sheet is up); "Done" dismisses that person.
// Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makePersonSheet(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
