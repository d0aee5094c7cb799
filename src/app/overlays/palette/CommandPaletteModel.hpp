#pragma once
// The command palette over the main window: the typed query, the ranked rows and the highlight,
// the catalogue search that runs 0.22 s after the last keystroke (a newer query drops the older
// run before it is sent), and carrying out an entry. It follows the application model's
// `isPaletteShown`: every showing empties the field, rebuilds the index and highlights the first
// row. Settings, the welcome guide, the gallery and a person's sheet are the host's. Main thread
// only; the search runs on the main executor, timed on the scheduler it is given.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/model/CatalogueServices.hpp"
#include "app/model/LibraryTitles.hpp"
#include "app/model/PaletteWindow.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/overlays/palette/PaletteEntries.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::app {

// The rows, keyed by entry id, with the highlight as a role.
class PaletteResultListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the command palette")
public:
    explicit PaletteResultListModel(QObject* parent = nullptr);
    void setRows(const std::vector<PaletteEntry>& entries, int highlighted);
};

class CommandPaletteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the palette's entry")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(int highlighted READ highlighted NOTIFY highlightedChanged FINAL)
    Q_PROPERTY(pellora::app::PaletteResultListModel* results READ resultsModel CONSTANT FINAL)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged FINAL)
    Q_PROPERTY(QString noMatchesText READ noMatchesText NOTIFY queryChanged FINAL)
public:
    static constexpr std::chrono::milliseconds kSearchPause{220};

    // Starts the first catalogue run (the palette hidden, so it only builds the index). `catalogue`
    // none: only commands and the library are offered.
    CommandPaletteModel(std::shared_ptr<PaletteWindow> window, std::shared_ptr<LibraryTitles> titles,
                        std::shared_ptr<CatalogueServices> catalogue, std::shared_ptr<ui::Scheduler> scheduler,
                        ScreenHost host, QObject* parent = nullptr);
    ~CommandPaletteModel() override;
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int highlighted() const { return m_highlighted; }
    const std::vector<PaletteEntry>& results() const { return m_results; }
    PaletteResultListModel* resultsModel() const { return m_resultsModel; }
    const std::vector<BrowseHit>& catalogueHits() const { return m_catalogueHits; }
    bool shown() const { return m_window->isShown(); }
    QString noMatchesText() const;

    // Arrow keys and Return: always consumed.
    Q_INVOKABLE bool moveHighlight(int delta);
    Q_INVOKABLE bool executeHighlighted();
    // A click on a row.
    Q_INVOKABLE void execute(int row);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void queryChanged();
    void highlightedChanged();
    void shownChanged();
    // The field takes the keyboard focus.
    void focusField();
    void personRequested(qint64 personId, const QString& name);

private:
    void paletteDidOpen();
    void rebuildIndex();
    void updateResults();
    void setHighlighted(int highlighted);
    void startSearch();
    asio::awaitable<void> searchCatalogue(QString query);
    void execute(const PaletteEntry& entry);
    void presentPerson(const core::PersonSummary& person);
    void refreshRows();

    std::shared_ptr<PaletteWindow> m_window;
    std::shared_ptr<LibraryTitles> m_titles;
    std::shared_ptr<CatalogueServices> m_catalogue;
    std::shared_ptr<ui::Scheduler> m_scheduler;
    ScreenHost m_host;
    QString m_query;
    int m_highlighted = 0;
    std::optional<PaletteIndex> m_index;
    std::vector<PaletteEntry> m_results;
    std::vector<BrowseHit> m_catalogueHits;
    PaletteResultListModel* m_resultsModel;
    ui::ViewTask m_search;
};

}  // namespace pellora::app
