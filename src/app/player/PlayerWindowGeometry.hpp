#pragma once
// The player window's sizing rules: its first frame on a screen, fitting the frame to a video's
// aspect ratio once the video size is known, and keeping that ratio while the user resizes. Pure
// functions over rectangles in screen coordinates; any thread.

#include <optional>

#include <QRectF>
#include <QSizeF>

namespace pellora::app::geometry {

// The smallest content the player window allows.
inline constexpr double kMinimumWidth = 480;
inline constexpr double kMinimumHeight = 200;
// The aspect ratio of the window before a video has told its own.
inline constexpr double kDefaultAspect = 16.0 / 9.0;

// The first content rectangle: 62 % of the visible width (800 to 1480), 16:9, centred on the
// screen's visible frame; without a screen, on a 1440 × 900 frame at the origin.
QRectF initialContentRect(const std::optional<QRectF>& visibleFrame);

// A video's width ÷ height when it is usable as the window's aspect ratio (both sides positive, the
// ratio finite and between 0.2 and 6), else none.
std::optional<double> videoAspect(double width, double height);

// The frame for a video of `aspect` in a window whose frame is `current`, on a screen whose usable
// area is `screenArea`: at least 640 wide, at most the area's height less 60 and width less 40,
// centred where the window was and kept inside the area. Whole numbers.
QRectF fittedFrame(double aspect, const QRectF& current, const QRectF& screenArea);

// A size the user dragged to, brought back to `aspect`: the side that moved more leads, the other
// follows; never below the minimum content size. Whole numbers.
QSizeF constrainedToAspect(const QSizeF& proposed, const QSizeF& previous, double aspect);

}  // namespace pellora::app::geometry
