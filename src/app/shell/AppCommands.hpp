#pragma once
// The application's menu commands in one table (id, menu, title, key sequence) and their one
// dispatch: menus trigger them by id, and an application event filter runs their shortcuts in
// every window registered with it, before the focused item sees the key, so Ctrl+K reaches the
// palette while a text field has focus. The commands act on the one application model, whichever
// window is in front: each sets its flag, except the palette, which toggles. Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QQmlEngine;
class QJSEngine;
class QWindow;

namespace pellora::app {

class AppModel;

struct AppCommand {
    QString id;
    QString menu;   // "File", "Edit", "View", "Window"
    QString title;  // as the menu shows it
    QKeySequence shortcut;
    bool separatorBefore = false;
};

// The commands in menu order.
const std::vector<AppCommand>& appCommandTable();
const AppCommand* findAppCommand(const QString& id);
// The command a key press stands for, ignoring the keypad flag; none for any other key.
const AppCommand* commandForKey(int key, Qt::KeyboardModifiers modifiers);
// The text menus, tips and tooltips show for a shortcut: "Ctrl+K", "Ctrl+Alt+S".
QString shortcutLabel(const QKeySequence& sequence);

class AppCommands final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // What the commands do outside the model: the two windows and quitting.
    struct Handlers {
        std::function<void()> openSettings;
        std::function<void()> openGallery;
        std::function<void()> quit;
    };

    AppCommands(AppModel* model, Handlers handlers, QObject* parent = nullptr);
    ~AppCommands() override;

    // The instance QML sees; set by the application before the engine loads anything.
    static void install(AppCommands* commands);
    static AppCommands* create(QQmlEngine*, QJSEngine*);

    // Shortcuts are taken in this window from now on (until it is destroyed).
    void attach(QWindow* window);

    Q_INVOKABLE void trigger(const QString& id);
    Q_INVOKABLE QString title(const QString& id) const;
    Q_INVOKABLE QString shortcutText(const QString& id) const;
    // "<text> (<shortcut>)", the form of a tooltip that names a command's key.
    Q_INVOKABLE QString tip(const QString& text, const QString& id) const;
    // A menu title as a screen reader reads it: without the "&" that marks its Alt letter ("&&"
    // stands for one "&").
    Q_INVOKABLE static QString withoutMnemonic(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isAttached(QObject* object) const;

    QPointer<AppModel> m_model;
    Handlers m_handlers;
    QSet<QObject*> m_windows;
};

}  // namespace pellora::app
