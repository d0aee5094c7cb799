/*
 * Menu entries and key presses meet in one table, and trigger carries out the command by its id.
 * Constructing the object puts an event filter on the whole application, but a matching key is
 * acted on only if its receiver belongs to a window given to attach. Settings, gallery and quit go
 * through the handlers passed at construction; the other commands change the model and do nothing
 * once it is gone. QML receives the object given to install, held weakly, so it reads as null
 * after that object is destroyed.
 */
#include "app/shell/AppCommands.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include "app/model/AppModel.hpp"
#include "app/model/CommandKeys.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

QPointer<AppCommands> g_installedCommands;

// The prefix is what trigger matches and cuts off again with mid(4), so both places must change
// together.
QString tabCommandId(SidebarItem item) { return QStringLiteral("tab.") + rawValue(item); }

std::vector<AppCommand> buildTable() {
    const auto ctrl = Qt::ControlModifier;
    std::vector<AppCommand> table{
        {QStringLiteral("addToLibrary"), QStringLiteral("File"), ui::localized("Add to Library…"), keys::addToLibrary(),
         false},
        {QStringLiteral("settings"), QStringLiteral("File"), ui::localized("Settings…"), keys::settings(), true},
        {QStringLiteral("quit"), QStringLiteral("File"), ui::localized("Quit"), keys::quit(), true},
        {QStringLiteral("commandPalette"), QStringLiteral("Edit"), ui::localized("Command Palette…"),
         keys::commandPalette(), false},
        {QStringLiteral("toggleSidebar"), QStringLiteral("View"), ui::localized("Toggle Sidebar"),
         keys::toggleSidebar(), false},
    };
    bool first = true;
    for (const SidebarItem item : kAllSidebarItems) {
        // Qt's digit keys have consecutive codes, so a shortcut digit of 1 gives Key_0 + 1, that
        // is Ctrl+1; the digit has to stay within 0 to 9. The first tab alone carries the
        // separator that sets the tabs apart from Toggle Sidebar.
        table.push_back({tabCommandId(item), QStringLiteral("View"), sidebarTitle(item),
                         QKeySequence(ctrl | static_cast<Qt::Key>(Qt::Key_0 + shortcutDigit(item))), first});
        first = false;
    }
    table.push_back({QStringLiteral("componentGallery"), QStringLiteral("Window"), ui::localized("Component Gallery"),
                     keys::componentGallery(), false});
    return table;
}

}  // namespace

const std::vector<AppCommand>& appCommandTable() {
    // Built on the first call and constant afterwards, so pointers from the two finders stay
    // valid. The localized titles are fixed at that moment too.
    static const std::vector<AppCommand> table = buildTable();
    return table;
}

const AppCommand* findAppCommand(const QString& id) {
    for (const AppCommand& command : appCommandTable())
        if (command.id == id) return &command;
    return nullptr;
}

const AppCommand* commandForKey(int key, Qt::KeyboardModifiers modifiers) {
    modifiers &= ~Qt::KeypadModifier;
    // Key 0 without modifiers would form an empty sequence, which equals the shortcut of a command
    // that has none.
    if (key == 0 || key == Qt::Key_unknown) return nullptr;
    const QKeySequence pressed(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
    // The whole sequence must be equal, so an extra Shift is enough to make a press match a
    // different command or none.
    for (const AppCommand& command : appCommandTable())
        if (command.shortcut == pressed) return &command;
    return nullptr;
}

QString shortcutLabel(const QKeySequence& sequence) { return keys::label(sequence); }

AppCommands::AppCommands(AppModel* model, Handlers handlers, QObject* parent)
    : QObject(parent), m_model(model), m_handlers(std::move(handlers)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

AppCommands::~AppCommands() {
    // Another instance may have been installed since, and that one has to stay.
    if (g_installedCommands == this) g_installedCommands = nullptr;
}

void AppCommands::install(AppCommands* commands) { g_installedCommands = commands; }

AppCommands* AppCommands::create(QQmlEngine*, QJSEngine*) {
    AppCommands* commands = g_installedCommands.data();
    // The engine would otherwise own what this factory returns and delete it, although C++ code
    // holds it.
    if (commands) QQmlEngine::setObjectOwnership(commands, QQmlEngine::CppOwnership);
    return commands;
}

void AppCommands::attach(QWindow* window) {
    if (!window || m_windows.contains(window)) return;
    m_windows.insert(window);
    // The pointer serves just as a key here and isn't dereferenced, as the window is already half
    // destroyed. Leaving it in the set would let a later object at the same address pass as
    // attached.
    connect(window, &QObject::destroyed, this, [this, window] { m_windows.remove(window); });
}

bool AppCommands::isAttached(QObject* object) const {
    if (auto* item = qobject_cast<QQuickItem*>(object))
        return item->window() && m_windows.contains(static_cast<QObject*>(item->window()));
    return m_windows.contains(object);
}

void AppCommands::trigger(const QString& id) {
    if (id == u"settings") {
        if (m_handlers.openSettings) m_handlers.openSettings();
        return;
    }
    if (id == u"componentGallery") {
        if (m_handlers.openGallery) m_handlers.openGallery();
        return;
    }
    if (id == u"quit") {
        if (m_handlers.quit) m_handlers.quit();
        return;
    }
    // The three commands above come before this check because they work without a model. An id
    // that matches nothing below has no effect.
    if (!m_model) return;
    if (id == u"addToLibrary") {
        m_model->setAddSheetShown(true);
    } else if (id == u"commandPalette") {
        m_model->setPaletteShown(!m_model->isPaletteShown());
    } else if (id == u"toggleSidebar") {
        m_model->toggleSidebar();
    } else if (id.startsWith(u"tab.")) {
        if (const auto item = sidebarItemFromRaw(id.mid(4))) m_model->selectTab(*item);
    }
}

QString AppCommands::title(const QString& id) const {
    const AppCommand* command = findAppCommand(id);
    return command ? command->title : QString();
}

QString AppCommands::shortcutText(const QString& id) const {
    const AppCommand* command = findAppCommand(id);
    return command ? shortcutLabel(command->shortcut) : QString();
}

QString AppCommands::withoutMnemonic(const QString& title) {
    QString read;
    read.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        // Skipping one character makes the next one literal: "&File" reads "File" and "A&&B" reads
        // "A&B". A lone "&" at the very end has nothing to mark and is kept.
        if (title[i] == u'&' && i + 1 < title.size()) ++i;
        read += title[i];
    }
    return read;
}

QString AppCommands::tip(const QString& text, const QString& id) const {
    const QString shortcut = shortcutText(id);
    return shortcut.isEmpty() ? text : text + QStringLiteral(" (") + shortcut + u')';
}

bool AppCommands::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const AppCommand* command = commandForKey(key->key(), key->modifiers());
    // Returning false lets the event travel on as usual, for keys that are no command and for
    // windows that were not attached.
    if (!command || !isAttached(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed as a key press, which arrives at the window next, so no focused item (a text
        // field's delete-to-end-of-line) or other shortcut takes it first.
        event->accept();
        return true;
    }
    // A key press reaches the window first and then, forwarded, its focus item: act only once.
    if (!qobject_cast<QWindow*>(watched)) return true;
    // A held key sends repeats, and each would flip the palette again; they are swallowed without
    // acting.
    if (!key->isAutoRepeat() || command->id != u"commandPalette") trigger(command->id);
    return true;
}

}  // namespace pellora::app
