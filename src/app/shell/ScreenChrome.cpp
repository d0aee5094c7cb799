/*
 * Copies a screen's optional properties into typed members, finding them by name through Qt's
 * meta-object system. setScreen connects the notify signals of the listed properties the screen
 * declares to one slot, refresh, which reads all of them again whichever one changed.
 */
#include "app/shell/ScreenChrome.hpp"

#include <array>

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariant>

#include "ui/NotifyingSetter.hpp"

namespace pellora::app {

namespace {

// The properties whose changes are followed. refresh() spells the same names again to read them,
// so a new property belongs in both places: left out here, it would be read but its later changes
// missed.
constexpr std::array kNames{"windowTitle",       "windowSubtitle", "hidesToolbarTitle", "heroChrome",
                            "mediaUnderToolbar", "scrolledUnder",  "toolbarItems"};

// The screen's value of `name`, or an invalid value when it declares none.
QVariant valueOf(const QObject* screen, const char* name) { return screen ? screen->property(name) : QVariant(); }

}  // namespace

ScreenChrome::ScreenChrome(QObject* parent) : QObject(parent) {}

void ScreenChrome::setScreen(QObject* screen) {
    if (m_screen == screen) return;
    // Dropped before the switch, so that a replaced screen no longer triggers refresh and the list
    // holds the current screen's connections alone.
    for (const QMetaObject::Connection& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    m_screen = screen;
    if (screen) {
        const QMetaObject* meta = screen->metaObject();
        // The notify signals are known only at run time as QMetaMethod, so the slot must be one
        // too. It is looked up by its text: renaming refresh or giving it parameters would still
        // compile but find nothing.
        const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
        for (const char* name : kNames) {
            const int index = meta->indexOfProperty(name);
            if (index < 0) continue;
            const QMetaProperty property = meta->property(index);
            if (property.hasNotifySignal())
                m_connections.push_back(QObject::connect(screen, property.notifySignal(), this, refreshSlot));
        }
        // Qt clears every QPointer before it emits destroyed, so refresh then sees no screen and
        // sets the empty values.
        m_connections.push_back(QObject::connect(screen, &QObject::destroyed, this, &ScreenChrome::refresh));
    }
    Q_EMIT screenChanged();
    refresh();
}

void ScreenChrome::refresh() {
    const QObject* screen = m_screen.data();
    ui::setNotifying(this, m_windowTitle, valueOf(screen, "windowTitle").toString(), &ScreenChrome::windowTitleChanged);
    ui::setNotifying(this, m_windowSubtitle, valueOf(screen, "windowSubtitle").toString(),
                     &ScreenChrome::windowSubtitleChanged);
    ui::setNotifying(this, m_hidesToolbarTitle, valueOf(screen, "hidesToolbarTitle").toBool(),
                     &ScreenChrome::hidesToolbarTitleChanged);
    ui::setNotifying(this, m_heroChrome, valueOf(screen, "heroChrome").toBool(), &ScreenChrome::heroChromeChanged);
    ui::setNotifying(this, m_mediaUnderToolbar, valueOf(screen, "mediaUnderToolbar").toBool(),
                     &ScreenChrome::mediaUnderToolbarChanged);
    ui::setNotifying(this, m_scrolledUnder, valueOf(screen, "scrolledUnder").toBool(),
                     &ScreenChrome::scrolledUnderChanged);
    // Null when the property is missing or holds something other than a component.
    auto* items = valueOf(screen, "toolbarItems").value<QQmlComponent*>();
    if (m_toolbarItems != items) {
        m_toolbarItems = items;
        Q_EMIT toolbarItemsChanged();
    }
}

}  // namespace pellora::app
