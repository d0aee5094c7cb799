#pragma once
// Finishes what the QML engine is still making a piece at a time between frames (a Loader's
// asynchronous item, the delegates a list makes ahead, a view rehearsed ahead) before the views
// that hold it go. Qt 6.4 counts a control that has begun but not completed as a creation still in
// progress: cut off halfway, such an item leaves the engine holding back every binding error for
// the rest of the run, since the count never falls to zero again, and warning at its end of items
// still being created. Main thread only.

#include <chrono>

class QQmlEngine;

namespace pellora::ui {

// Runs `engine`'s pending incubations to their end, for at most `budget`; true when none is left.
bool finishIncubations(QQmlEngine& engine, std::chrono::milliseconds budget = std::chrono::seconds(2));

}  // namespace pellora::ui
