#pragma once
// The settings window's entries for the two panes that act through the container: the Indexers
// and Metadata panes' models over the application model's settings operations (none on the sample
// catalogue, where the panes say so). Main thread.

#include <QObject>

#include "app/model/ScreenParts.hpp"

namespace pellora::app {

QObject* makeIndexersPane(const ScreenParts& parts, QObject* owner);
QObject* makeMetadataPane(const ScreenParts& parts, QObject* owner);

}  // namespace pellora::app
