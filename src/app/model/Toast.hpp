#pragma once
// The one transient notice of the main window: a title, an optional second line, a symbol and an
// optional button. Every notice shown gets a fresh id. Two notices are equal when their ids, titles
// and details are; the symbol and the button take no part. A plain value; the action runs on the
// main thread.

#include <functional>
#include <optional>

#include <QString>

#include "base/Uuid.hpp"

namespace pellora::app {

struct Toast {
    base::Uuid id = base::Uuid::random();
    QString title;
    std::optional<QString> detail;
    QString systemImage;
    std::optional<QString> actionTitle;
    std::function<void()> action;

    friend bool operator==(const Toast& a, const Toast& b) {
        return a.id == b.id && a.title == b.title && a.detail == b.detail;
    }
};

// The notice's button shows only with both its title and its action.
inline bool toastShowsButton(const Toast& toast) { return toast.actionTitle.has_value() && toast.action != nullptr; }

}  // namespace pellora::app
