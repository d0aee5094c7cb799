/*
 * Stands between the main window and the app model: it turns the model's selection into the screen
 * to show, starts the model once, decides when the welcome guide opens and passes the window's
 * actions on. setContext has to come before start, which does nothing without a context and its
 * model. Selection changes arrive through a connection made in setContext and end in
 * refreshDestination, while stack steps are worked out from the model's path when asked for.
 */
#include "app/shell/RootViewModel.hpp"

#include "base/Error.hpp"
#include "base/SettingKeys.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

namespace {

// The kind stays empty for screens that aren't library screens.
ShellDestination shellDestination(const Destination& destination) {
    QString kind;
    if (destination.libraryKind) kind = ui::rawValue(*destination.libraryKind);
    return {destination.identity, destination.url, kind};
}

// A preference write that can't reach the file still holds for this run.
template <class T>
void write(base::Preferences& preferences, const base::Setting<T>& setting, T value) {
    // Only base::Error is swallowed; any other exception still reaches the caller.
    try {
        preferences.set(setting, std::move(value));
    } catch (const base::Error&) {
    }
}

}  // namespace

// Begins at home, which is also what refreshDestination yields without a model, so the window has
// a valid screen before a context is set.
RootViewModel::RootViewModel(QObject* parent)
    : QObject(parent), m_destination(shellDestination(destinationFor(SidebarItem::home))), m_start(this) {}

RootViewModel::~RootViewModel() = default;

std::shared_ptr<base::Preferences> RootViewModel::preferences() const {
    if (!m_context) return nullptr;
    return m_context->preferences();
}

void RootViewModel::setContext(AppContext* context) {
    if (m_context == context) return;
    // The old context's connections go first, or its signals would still move this window.
    // Disconnecting a connection that was never made does nothing.
    disconnect(m_selectionChanged);
    disconnect(m_welcomeRequested);
    m_context = context;
    if (m_context) {
        m_welcomeRequested = connect(m_context, &AppContext::showWelcome, this, [this] { setShowWelcome(true); });
        if (AppModel* model = m_context->model())
            m_selectionChanged = connect(model, &AppModel::selectionChanged, this, &RootViewModel::refreshDestination);
    }
    // Runs for a null context too, which brings the window back to home, and before
    // contextChanged, so its receivers already find the matching destination.
    refreshDestination();
    Q_EMIT contextChanged();
}

// The app:: prefix is needed: without it the method would call itself without end.
QUrl RootViewModel::titlePageUrl() const { return app::titlePageUrl(); }
QUrl RootViewModel::paletteUrl() const { return app::paletteUrl(); }
ShellDestination RootViewModel::addTitleSheet() const {
    return {.identity = QStringLiteral("addtitle"), .url = app::addTitleSheetUrl()};
}
ShellDestination RootViewModel::personSheet() const {
    return {.identity = QStringLiteral("person"), .url = app::personSheetUrl()};
}

void RootViewModel::start() {
    // An early call, before there is a model, leaves m_started false and can be repeated; once one
    // call gets through, later ones return here.
    if (m_started || !m_context || !m_context->model()) return;
    m_started = true;
    Q_EMIT startedChanged();
    ui::PerfLog::mark("root.start");
    m_start.restart([this]() -> asio::awaitable<void> {
        QPointer<AppModel> model = m_context->model();
        // Called when the library has loaded and again after the start. It reads the preference
        // each time, so a guide closed in between, with the preference stored, isn't opened again.
        // Without preferences the guide is shown.
        const auto offerWelcome = [this] {
            const auto prefs = preferences();
            if (!prefs || !prefs->value(base::SettingKeys::hasSeenWelcome)) setShowWelcome(true);
        };
        // With the library, not after the rest of the start (the demo's swarm takes seconds more):
        // the guide is not to open over a page the person has already gone to.
        connect(
            model, &AppModel::hasLoadedChanged, this,
            [model, offerWelcome] {
                if (model && model->hasLoaded()) offerWelcome();
            },
            Qt::SingleShotConnection);
        // The connection above has to be in place before this runs, or a load announced early in
        // the start would be missed.
        co_await model->start();
        // Covers a start that ends without hasLoadedChanged having led to the guide.
        offerWelcome();
    });
}

void RootViewModel::welcomeClosed() {
    if (const auto prefs = preferences()) write(*prefs, base::SettingKeys::hasSeenWelcome, true);
    setShowWelcome(false);
}

void RootViewModel::selectSidebar(const QString& raw) {
    if (!m_context || !m_context->model()) return;
    // A name that matches no sidebar item is ignored and the selection stays.
    if (const auto item = sidebarItemFromRaw(raw)) m_context->model()->selectTab(*item);
}

void RootViewModel::addToLibrary() {
    if (m_context && m_context->model()) m_context->model()->setAddSheetShown(true);
}

void RootViewModel::jumpTo() {
    if (m_context && m_context->model()) m_context->model()->setPaletteShown(true);
}

void RootViewModel::back() {
    if (!m_context || !m_context->model()) return;
    QStringList path = m_context->model()->path();
    // At the root screen there is nothing to go back to, and removeLast needs a list that isn't
    // empty.
    if (path.isEmpty()) return;
    path.removeLast();
    m_context->model()->setPath(std::move(path));
}

// The window passes the pages it shows now and gets the steps to the model's path. Without a model
// the path counts as empty, so two shown pages give a pop of 2.
ShellStackSteps RootViewModel::stackSteps(const QStringList& shown) const {
    const QStringList path = m_context && m_context->model() ? m_context->model()->path() : QStringList();
    const StackTransition transition = stackTransition(shown, path);
    return {transition.pop, transition.push, transition.rebuild};
}

void RootViewModel::setShowWelcome(bool shown) {
    ui::setNotifying(this, m_showWelcome, shown, &RootViewModel::showWelcomeChanged);
}

void RootViewModel::refreshDestination() {
    const auto selection = m_context && m_context->model() ? m_context->model()->selection() : std::nullopt;
    ShellDestination next = shellDestination(destinationFor(selection));
    // A selection change that leads to the same screen stops here, so receivers of
    // destinationChanged aren't told to load it again.
    if (next == m_destination) return;
    m_destination = std::move(next);
    Q_EMIT destinationChanged();
}

}  // namespace pellora::app
