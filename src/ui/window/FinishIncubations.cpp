#include "ui/window/FinishIncubations.hpp"

#include <algorithm>

#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QQmlIncubationController>

namespace pellora::ui {

bool finishIncubations(QQmlEngine& engine, std::chrono::milliseconds budget) {
    const QDeadlineTimer deadline(budget);
    // Read again after each slice: what completes may close the window whose controller it was.
    while (QQmlIncubationController* controller = engine.incubationController()) {
        if (controller->incubatingObjectCount() == 0) return true;
        if (deadline.hasExpired()) return false;
        controller->incubateFor(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    // Without a controller there is nothing to drive.
    return true;
}

}  // namespace pellora::ui
