#pragma once
// The one transient notice of the main window: a title, an optional second line, a symbol and an
// optional button. Every notice shown gets a fresh id. Two notices are equal when their ids, titles
// and details are; the symbol and the button take no part. A plain value; the action runs on the
// main thread. `ToastValue` is what QML reads of it, its empty value no notice.

#include <functional>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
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

struct ToastValue {
    Q_GADGET
    QML_VALUE_TYPE(toast)
    Q_PROPERTY(bool present MEMBER present FINAL)
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(bool hasDetail MEMBER hasDetail FINAL)
    Q_PROPERTY(QString detail MEMBER detail FINAL)
    Q_PROPERTY(QString systemImage MEMBER systemImage FINAL)
    Q_PROPERTY(QString actionTitle MEMBER actionTitle FINAL)
    Q_PROPERTY(bool showsButton MEMBER showsButton FINAL)
public:
    // False for the empty value, which stands for no notice.
    bool present = false;
    QString id;
    QString title;
    bool hasDetail = false;
    QString detail;
    QString systemImage;
    // Empty when the notice has no button title.
    QString actionTitle;
    bool showsButton = false;

    static ToastValue of(const Toast& toast);
    friend bool operator==(const ToastValue&, const ToastValue&) = default;
};

}  // namespace pellora::app
