#pragma once
// What the detail toolbar reads of the screen under it. A screen describes itself with optional
// properties: `windowTitle`, `windowSubtitle`, `hidesToolbarTitle`, `heroChrome` (no toolbar
// background, so a hero runs under it), `mediaUnderToolbar` (artwork lies under the bare toolbar),
// `scrolledUnder` (the page has scrolled under it) and `toolbarItems` (a component). This reads those
// the screen declares, follows their changes, and gives the others their empty values, so the
// toolbar binds typed values. Main thread; the screen is not owned.

#include <qqmlintegration.h>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QString>

#include <vector>

namespace pellora::app {

class ScreenChrome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* screen READ screen WRITE setScreen NOTIFY screenChanged FINAL)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY windowTitleChanged FINAL)
    Q_PROPERTY(QString windowSubtitle READ windowSubtitle NOTIFY windowSubtitleChanged FINAL)
    Q_PROPERTY(bool hidesToolbarTitle READ hidesToolbarTitle NOTIFY hidesToolbarTitleChanged FINAL)
    Q_PROPERTY(bool heroChrome READ heroChrome NOTIFY heroChromeChanged FINAL)
    Q_PROPERTY(bool mediaUnderToolbar READ mediaUnderToolbar NOTIFY mediaUnderToolbarChanged FINAL)
    Q_PROPERTY(bool scrolledUnder READ scrolledUnder NOTIFY scrolledUnderChanged FINAL)
    Q_PROPERTY(QQmlComponent* toolbarItems READ toolbarItems NOTIFY toolbarItemsChanged FINAL)
public:
    explicit ScreenChrome(QObject* parent = nullptr);

    QObject* screen() const { return m_screen; }
    void setScreen(QObject* screen);
    QString windowTitle() const { return m_windowTitle; }
    QString windowSubtitle() const { return m_windowSubtitle; }
    bool hidesToolbarTitle() const { return m_hidesToolbarTitle; }
    bool heroChrome() const { return m_heroChrome; }
    bool mediaUnderToolbar() const { return m_mediaUnderToolbar; }
    bool scrolledUnder() const { return m_scrolledUnder; }
    QQmlComponent* toolbarItems() const { return m_toolbarItems; }

Q_SIGNALS:
    void screenChanged();
    void windowTitleChanged();
    void windowSubtitleChanged();
    void hidesToolbarTitleChanged();
    void heroChromeChanged();
    void mediaUnderToolbarChanged();
    void scrolledUnderChanged();
    void toolbarItemsChanged();

private:
    Q_SLOT void refresh();

    QPointer<QObject> m_screen;
    std::vector<QMetaObject::Connection> m_connections;
    QString m_windowTitle;
    QString m_windowSubtitle;
    bool m_hidesToolbarTitle = false;
    bool m_heroChrome = false;
    bool m_mediaUnderToolbar = false;
    bool m_scrolledUnder = false;
    QPointer<QQmlComponent> m_toolbarItems;
};

}  // namespace pellora::app
