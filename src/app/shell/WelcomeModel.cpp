/*
 * Keeps the guide's fixed table of steps and works out the readiness rows from the application
 * model. The constructor fills the step list once, while the readiness list is tied to
 * readinessChanged, which passes on the model's own signal and is also emitted when the context
 * changes. openStep goes back from a step's id to the table to find its settings pane.
 */
#include "app/shell/WelcomeModel.hpp"

#include "ui/Localized.hpp"

namespace pellora::app {

const std::vector<WelcomeStep>& welcomeSteps() {
    static const std::vector<WelcomeStep> steps = [] {
        const QString openSettings = ui::localized("Open Settings");
        // The order here is the order of steps(), and the ids don't follow it: they run 1, 2, 7,
        // 3, 4, 5, 6. openStep searches by id, so ids must stay unique, and a step can move
        // without changing its id. Steps 1, 5 and 6 have a link title but no pane, so openStep
        // does nothing for them.
        return std::vector<WelcomeStep>{
            {1, QStringLiteral("switch.2"), ui::localized("Standalone or connect"),
             ui::localized("Run everything inside Pellora, or use it as a front end for the library managers you "
                           "already run."),
             std::nullopt, openSettings},
            {2, QStringLiteral("externaldrive"), ui::localized("Pick your folders"),
             ui::localized("Choose where your downloads live. External drives are fine."), QStringLiteral("downloads"),
             ui::localized("Choose Folder")},
            {7, QStringLiteral("key"), ui::localized("Add your TMDB key"),
             ui::localized("A free key from themoviedb.org gives Pellora posters, synopses and episode lists."),
             QStringLiteral("metadata"), ui::localized("Add Key")},
            {3, QStringLiteral("antenna.radiowaves.left.and.right"), ui::localized("Add an indexer"),
             ui::localized("Paste a Torznab URL and API key. Pellora doesn't include any sources."),
             QStringLiteral("indexers"), ui::localized("Add Indexer")},
            {4, QStringLiteral("dial.medium"), ui::localized("Choose a quality preset"),
             ui::localized("Pick how big and how sharp your streams should be."), QStringLiteral("library"),
             ui::localized("Choose Preset")},
            {5, QStringLiteral("network.badge.shield.half.filled"), ui::localized("Optional extras"),
             ui::localized("VPN interface check, Trakt sign-in and subtitle languages."), std::nullopt, openSettings},
            {6, QStringLiteral("play.circle.fill"), ui::localized("Press Play"),
             ui::localized("Import an existing library or search for something and watch it in seconds."), std::nullopt,
             openSettings},
        };
    }();
    return steps;
}

std::vector<ReadinessRow> readinessRows(bool hasServices, int indexerCount, bool hasMetadataKey) {
    // Without services the other two rows are not ready whatever the remaining arguments say:
    // (false, 3, true) leaves only Engine ready, while (true, 0, true) leaves only Indexers not
    // ready.
    return {{ui::localized("Engine"), true},
            {ui::localized("Indexers"), hasServices && indexerCount > 0},
            {ui::localized("Metadata"), hasServices && hasMetadataKey}};
}

QString readinessStatus(bool ready) { return ready ? ui::localized("Ready") : ui::localized("Not set up"); }

WelcomeModel::WelcomeModel(QObject* parent) : QObject(parent) {
    m_stepsList = new ValueListModel(this);
    // Set once and never refreshed, as the table behind it doesn't change after it is built.
    m_stepsList->setValues(steps());
    m_readinessList = ValueListModel::following(this, &WelcomeModel::readinessChanged, [this] { return readiness(); });
}

void WelcomeModel::setContext(AppContext* context) {
    if (m_context == context) return;
    // Otherwise the former context's model would go on emitting readinessChanged here. On the
    // first call the connection is still empty, and disconnecting it does nothing.
    disconnect(m_readiness);
    m_context = context;
    // A context can come without a model; nothing is followed then, and readiness() falls back to
    // its rows for no model.
    if (m_context && m_context->model())
        m_readiness = connect(m_context->model(), &AppModel::readinessChanged, this, &WelcomeModel::readinessChanged);
    Q_EMIT contextChanged();
    // The rows depend on which model is read, so a new context alone can change them, without any
    // signal from a model. It comes after m_context is set, so that readers see the new one.
    Q_EMIT readinessChanged();
}

QList<WelcomeStepValue> WelcomeModel::steps() const {
    QList<WelcomeStepValue> list;
    for (const WelcomeStep& step : welcomeSteps())
        list.append({.id = step.id,
                     .symbol = step.symbol,
                     .title = step.title,
                     .detail = step.detail,
                     .tab = step.tab.value_or(QString()),
                     .linkTitle = step.linkTitle});
    return list;
}

QList<ReadinessRowValue> WelcomeModel::readiness() const {
    // With no context or no model the guide still gets the same three rows in the same order, with
    // only Engine ready.
    const AppModel* model = m_context ? m_context->model() : nullptr;
    QList<ReadinessRowValue> list;
    const auto rows = model ? readinessRows(model->hasServices(), model->indexerCount(), model->hasMetadataKey())
                            : readinessRows(false, 0, false);
    for (const ReadinessRow& row : rows)
        list.append({.label = row.label,
                     .ready = row.ready,
                     .status = readinessStatus(row.ready),
                     .symbol = row.ready ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.dashed")});
    return list;
}

QString WelcomeModel::readinessSpoken() const {
    QStringList spoken;
    // Built from the same rows the list shows, so the two agree. Untranslated and without a model
    // it reads "Engine, Ready; Indexers, Not set up; Metadata, Not set up".
    for (const ReadinessRowValue& row : readiness()) spoken.append(row.label + QStringLiteral(", ") + row.status);
    return spoken.join(QStringLiteral("; "));
}

void WelcomeModel::openStep(int id) {
    if (!m_context) return;
    for (const WelcomeStep& step : welcomeSteps()) {
        // An unknown id, or a step without a pane, matches nothing and the call ends with no
        // effect; id 7 opens the "metadata" pane.
        if (step.id == id && step.tab) {
            m_context->openSettings(*step.tab);
            return;
        }
    }
}

}  // namespace pellora::app
