#pragma once
// Notices as the application makes them, for the pictures and tests of the notice's card: each is a
// notice turned into the value the card reads, as the application model turns its own. Main thread.

#include <qqmlintegration.h>
#include <QObject>
#include <QString>

#include "app/model/Toast.hpp"

namespace pellora::previews {

class SampleToasts : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SampleToasts(QObject* parent = nullptr) : QObject(parent) {}

    // A notice with `title` and `systemImage`, a second line and a button title when they are not
    // empty, and an action when `withAction` holds.
    Q_INVOKABLE pellora::app::ToastValue notice(const QString& title, const QString& systemImage, const QString& detail,
                                                const QString& actionTitle, bool withAction) const;
    // No notice.
    Q_INVOKABLE pellora::app::ToastValue none() const { return {}; }
};

}  // namespace pellora::previews
