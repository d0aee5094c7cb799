#pragma once
// Pictures of a window for the screenshot script: the window is drawn at each size asked for and
// saved as "<name>-<width>x<height>.png" in a folder. Main thread only.

#include <vector>

#include <QSize>
#include <QString>

class QQuickWindow;

namespace pellora::previews {

// Returns false, with a sentence in `error`, when a picture could not be drawn or saved.
bool captureWindow(QQuickWindow& window, const QString& folder, const QString& name, const std::vector<QSize>& sizes,
                   QString& error);

}  // namespace pellora::previews
