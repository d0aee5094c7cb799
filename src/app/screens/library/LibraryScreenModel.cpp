#include "app/screens/library/LibraryScreenModel.hpp"

#include <QStringList>

#include "app/model/CommandKeys.hpp"
#include "base/Error.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "ui/Localized.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

namespace {

LibraryFilter toRule(LibraryScreenModel::Filter filter) { return static_cast<LibraryFilter>(filter); }
LibrarySort toRule(LibraryScreenModel::Sort sort) { return static_cast<LibrarySort>(sort); }

}  // namespace

LibraryScreenModel::LibraryScreenModel(QObject* parent) : QObject(parent), m_visible(new ui::PosterListModel(this)) {}

void LibraryScreenModel::setModel(AppModel* model) {
    if (m_model == model) return;
    disconnect(m_titlesConnection);
    disconnect(m_loadedConnection);
    m_posterWidth.reset();
    m_model = model;
    if (m_model) {
        if (m_model->preferences()) {
            m_posterWidth =
                std::make_unique<ui::Preference>(m_model->preferences(), base::SettingKeys::libraryPosterWidth);
            connect(m_posterWidth.get(), &ui::Preference::valueChanged, this, &LibraryScreenModel::posterWidthChanged);
        }
        m_titlesConnection =
            connect(m_model, &AppModel::titlesRevisionChanged, this, &LibraryScreenModel::titlesChanged);
        m_loadedConnection = connect(m_model, &AppModel::hasLoadedChanged, this, &LibraryScreenModel::refreshContent);
        QPointer<AppModel> weak = m_model;
        m_visible->setActions([weak](const ui::PosterItem& item) {
            return weak ? weak->posterContextActions(item) : std::vector<ui::PosterAction>{};
        });
    } else {
        m_visible->setActions({});
    }
    Q_EMIT modelChanged();
    Q_EMIT posterWidthChanged();
    titlesChanged();
}

void LibraryScreenModel::setKindRaw(const QString& raw) {
    if (const auto kind = ui::mediaKindFromRaw(raw.toStdString())) setKind(*kind);
}

void LibraryScreenModel::setKind(ui::MediaKind kind) {
    if (!ui::setNotifying(this, m_kind, kind, &LibraryScreenModel::kindChanged)) return;
    recompute();
}

void LibraryScreenModel::setQuery(const QString& query) {
    if (!ui::setNotifying(this, m_query, query, &LibraryScreenModel::queryChanged)) return;
    recompute();
}

void LibraryScreenModel::setFilter(Filter filter) {
    if (!ui::setNotifying(this, m_filter, filter, &LibraryScreenModel::filterChanged)) return;
    recompute();
}

void LibraryScreenModel::setSort(Sort sort) {
    if (!ui::setNotifying(this, m_sort, sort, &LibraryScreenModel::sortChanged)) return;
    recompute();
}

double LibraryScreenModel::posterWidth() const {
    if (!m_posterWidth) return base::SettingKeys::libraryPosterWidth.fallback;
    return m_posterWidth->value().toDouble();
}

void LibraryScreenModel::setPosterWidth(double width) {
    if (m_posterWidth) m_posterWidth->setValue(width);
}

void LibraryScreenModel::setSelectionText(const QString& id) {
    std::optional<QString> next;
    if (!id.isEmpty()) next = id;
    if (m_selection == next) return;
    m_selection = std::move(next);
    Q_EMIT selectionChanged();
    Q_EMIT previewChanged();
}

void LibraryScreenModel::setPreviewing(bool previewing) {
    if (!ui::setNotifying(this, m_isPreviewing, previewing, &LibraryScreenModel::isPreviewingChanged)) return;
    Q_EMIT previewChanged();
}

void LibraryScreenModel::titlesChanged() {
    if (m_model && m_model->titlesRevision() != m_catalogueRevision) {
        m_catalogueRevision = m_model->titlesRevision();
        m_catalogue = LibraryCatalogue(m_model->titles());
    }
    recompute();
}

void LibraryScreenModel::recompute() {
    if (!m_kind) return;
    const bool timed = ui::PerfLog::isEnabled();
    const auto started = ui::PerfLog::Clock::now();
    ++m_recomputes;
    const std::vector<std::size_t> order = m_catalogue.visible(*m_kind, m_query, toRule(m_filter), toRule(m_sort));
    std::vector<ui::PosterItem> items;
    std::vector<QString> ids;
    items.reserve(order.size());
    ids.reserve(order.size());
    for (const std::size_t i : order) {
        items.push_back(m_catalogue.titles()[i]);
        ids.push_back(items.back().id);
    }
    const int before = m_visible->count();
    m_visible->setItems(std::move(items));
    if (m_visible->count() != before) Q_EMIT windowSubtitleChanged();
    applySelection(repairLibrarySelection(ids, {m_selection, m_isPreviewing}));
    refreshContent();
    Q_EMIT previewChanged();
    if (timed) ui::PerfLog::record("LibraryScreen.recompute", ui::PerfLog::seconds(started));
}

void LibraryScreenModel::applySelection(LibrarySelection next) {
    setPreviewing(next.isPreviewing);
    setSelectionText(next.selection.value_or(QString()));
}

void LibraryScreenModel::refreshContent() {
    Content next = Content::Loading;
    if (m_visible->count() > 0) {
        next = Content::Grid;
    } else if (m_model && !m_model->titles().empty()) {
        next = Content::NoMatches;
    } else if (m_model && m_model->hasLoaded()) {
        next = Content::EmptyLibrary;
    }
    if (next == m_content) return;
    m_content = next;
    Q_EMIT contentChanged();
    Q_EMIT emptyStateChanged();
}

QString LibraryScreenModel::windowTitle() const {
    return m_kind == ui::MediaKind::series ? ui::localized("TV Shows") : ui::localized("Movies");
}

QString LibraryScreenModel::windowSubtitle() const {
    const int count = m_visible->count();
    return count == 1 ? ui::localized("1 title") : ui::localized("%1 titles").arg(count);
}

QString LibraryScreenModel::searchPrompt() const {
    return m_kind == ui::MediaKind::series ? ui::localized("Filter shows") : ui::localized("Filter movies");
}

QString LibraryScreenModel::filterSymbol() const {
    return m_filter == Filter::All ? QStringLiteral("line.3.horizontal.decrease.circle")
                                   : QStringLiteral("line.3.horizontal.decrease.circle.fill");
}

QVariantList LibraryScreenModel::filterChoices() const {
    QVariantList choices;
    for (const LibraryFilter filter : kAllLibraryFilters)
        choices.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(filter)},
                                   {QStringLiteral("title"), libraryFilterTitle(filter)}});
    return choices;
}

QVariantList LibraryScreenModel::sortChoices() const {
    QVariantList choices;
    for (const LibrarySort sort : kAllLibrarySorts)
        choices.append(QVariantMap{{QStringLiteral("value"), static_cast<int>(sort)},
                                   {QStringLiteral("title"), librarySortTitle(sort)}});
    return choices;
}

QVariantMap LibraryScreenModel::emptyState() const {
    const bool series = m_kind == ui::MediaKind::series;
    switch (m_content) {
        case Content::NoMatches:
            return {{QStringLiteral("title"), ui::localized("No matches")},
                    {QStringLiteral("message"), ui::localized("Nothing in your library fits these filters.")},
                    {QStringLiteral("symbol"), QStringLiteral("line.3.horizontal.decrease.circle")},
                    {QStringLiteral("tips"),
                     QStringList{ui::localized("Press %1 to search everything, including titles you haven't added yet.")
                                     .arg(keys::label(keys::commandPalette()))}},
                    {QStringLiteral("actionTitle"), ui::localized("Clear Filters")}};
        case Content::EmptyLibrary:
            return {
                {QStringLiteral("title"), series ? ui::localized("No shows yet") : ui::localized("No movies yet")},
                {QStringLiteral("message"), ui::localized("Add something and press Play. Pellora finds a release "
                                                          "and starts streaming while it downloads.")},
                {QStringLiteral("symbol"), series ? QStringLiteral("tv") : QStringLiteral("film")},
                {QStringLiteral("tips"),
                 QStringList{ui::localized("Press %1 to search for a title.").arg(keys::label(keys::addToLibrary()))}},
                {QStringLiteral("actionTitle"), ui::localized("Add to Library")}};
        case Content::Grid:
        case Content::Loading:
            break;
    }
    return {};
}

const ui::PosterItem* LibraryScreenModel::previewItem() const {
    if (!m_isPreviewing || !m_selection) return nullptr;
    return m_visible->item(*m_selection);
}

QString LibraryScreenModel::previewTitle() const {
    const ui::PosterItem* item = previewItem();
    return item ? item->title : QString();
}

QString LibraryScreenModel::previewLine() const {
    const ui::PosterItem* item = previewItem();
    return item ? previewFactsLine(item->subtitle, item->genres) : QString();
}

QVariant LibraryScreenModel::previewQuality() const {
    const ui::PosterItem* item = previewItem();
    return item ? ui::qualityValue(item->quality) : QVariant();
}

QVariant LibraryScreenModel::previewBackdrop() const {
    const ui::PosterItem* item = previewItem();
    return item ? QVariant(ui::artworkValue(item->backdrop)) : QVariant();
}

QString LibraryScreenModel::previewAccessibleName() const {
    const ui::PosterItem* item = previewItem();
    return item ? ui::localized("Preview of %1").arg(item->title) : QString();
}

void LibraryScreenModel::open(const QString& id) {
    if (m_model && !id.isEmpty()) m_model->openTitle(id);
}

void LibraryScreenModel::play(const QString& id) {
    if (!m_model) return;
    if (const ui::PosterItem* item = m_visible->item(id)) m_model->playItem(*item);
}

void LibraryScreenModel::togglePreview() { setPreviewing(!m_isPreviewing); }

void LibraryScreenModel::closePreview() { setPreviewing(false); }

void LibraryScreenModel::playPreviewed() {
    if (const ui::PosterItem* item = previewItem(); item && m_model) m_model->playItem(*item);
}

void LibraryScreenModel::openPreviewed() {
    if (const ui::PosterItem* item = previewItem(); item && m_model) m_model->openTitle(item->id);
}

void LibraryScreenModel::clearFilters() {
    const bool queryChanges = !m_query.isEmpty();
    const bool filterChanges = m_filter != Filter::All;
    if (!queryChanges && !filterChanges) return;
    m_query.clear();
    m_filter = Filter::All;
    if (queryChanges) Q_EMIT queryChanged();
    if (filterChanges) Q_EMIT filterChanged();
    recompute();
}

void LibraryScreenModel::addToLibrary() {
    if (m_model) m_model->setAddSheetShown(true);
}

}  // namespace pellora::app
