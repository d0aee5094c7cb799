#pragma once
// The Movies or TV Shows page: the titles of one kind that pass the status filter, matched by the
// query or sorted, with the poster size (preference "library.posterWidth"), the selection, the
// quick preview, the page's texts and which content shows (grid, no matches, empty library, why
// the library could not be read, placeholders). The visible list is recomputed when the library's
// titles, the query, the filter or the sort change, over a catalogue prepared once per title list
// and shared by the pages that show the same list. Preparing, filtering, sorting and making the
// grid's rows run on a worker thread, so a large library never holds up the main thread: the page
// shows its placeholders until the first result, and keeps the last result on screen while a newer
// one is computed. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <asio/any_io_executor.hpp>

#include "app/model/LibraryTitles.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/model/ValueListModel.hpp"
#include "app/screens/library/LibraryRules.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "ui/Preference.hpp"
#include "ui/ViewTask.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

// A choice of the filter or sort menu: its Filter or Sort value and its title.
struct LibraryChoiceValue {
    Q_GADGET
    QML_VALUE_TYPE(libraryChoice)
    Q_PROPERTY(int value MEMBER value)
    Q_PROPERTY(QString title MEMBER title)
public:
    int value = 0;
    QString title;
    friend bool operator==(const LibraryChoiceValue&, const LibraryChoiceValue&) = default;
};

class LibraryScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the library page's entry")
    // "movie" or "series"; fixed once set.
    Q_PROPERTY(QString kind READ kindRaw WRITE setKindRaw NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    Q_PROPERTY(Sort sort READ sort WRITE setSort NOTIFY sortChanged FINAL)
    // Kept to the preference's range, which the size slider spans.
    Q_PROPERTY(double posterWidth READ posterWidth WRITE setPosterWidth NOTIFY posterWidthChanged FINAL)
    Q_PROPERTY(double minimumPosterWidth READ minimumPosterWidth CONSTANT FINAL)
    Q_PROPERTY(double maximumPosterWidth READ maximumPosterWidth CONSTANT FINAL)
    // What one arrow key moves the poster size by (the slider itself is continuous).
    Q_PROPERTY(double posterWidthStep READ posterWidthStep CONSTANT FINAL)
    Q_PROPERTY(pellora::ui::PosterListModel* visible READ visibleModel CONSTANT FINAL)
    // The selected poster's id; "" for none.
    Q_PROPERTY(QString selection READ selectionText WRITE setSelectionText NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool isPreviewing READ isPreviewing WRITE setPreviewing NOTIFY isPreviewingChanged FINAL)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString windowSubtitle READ windowSubtitle NOTIFY windowSubtitleChanged FINAL)
    Q_PROPERTY(QString searchPrompt READ searchPrompt NOTIFY kindChanged FINAL)
    Q_PROPERTY(QString filterSymbol READ filterSymbol NOTIFY filterChanged FINAL)
    // In menu order.
    Q_PROPERTY(pellora::app::ValueListModel* filterChoices READ filterChoicesList CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* sortChoices READ sortChoicesList CONSTANT FINAL)
    // The empty state of the current content; all empty while the grid or the loading shows.
    Q_PROPERTY(pellora::ui::EmptyStateValue emptyState READ emptyState NOTIFY emptyStateChanged FINAL)
    // The previewed title: the selection while the preview is asked for and the selection is
    // visible; otherwise none.
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY previewChanged FINAL)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY previewChanged FINAL)
    Q_PROPERTY(QString previewLine READ previewLine NOTIFY previewChanged FINAL)
    Q_PROPERTY(QVariant previewQuality READ previewQuality NOTIFY previewChanged FINAL)
    // The empty artwork while there is none.
    Q_PROPERTY(pellora::ui::ArtworkValue previewBackdrop READ previewBackdrop NOTIFY previewChanged FINAL)
    Q_PROPERTY(QString previewAccessibleName READ previewAccessibleName NOTIFY previewChanged FINAL)
public:
    // Each value is its rule's, so the two cannot drift apart.
    enum class Filter {
        All = static_cast<int>(LibraryFilter::all),
        Unwatched = static_cast<int>(LibraryFilter::unwatched),
        InProgress = static_cast<int>(LibraryFilter::inProgress),
        Watched = static_cast<int>(LibraryFilter::watched),
        Downloading = static_cast<int>(LibraryFilter::downloading),
        NotDownloaded = static_cast<int>(LibraryFilter::notDownloaded),
    };
    Q_ENUM(Filter)
    enum class Sort {
        Title = static_cast<int>(LibrarySort::title),
        Year = static_cast<int>(LibrarySort::year),
        Added = static_cast<int>(LibrarySort::added),
    };
    Q_ENUM(Sort)
    // Unreadable: there are no titles because the library could not be read.
    enum class Content { Grid, NoMatches, EmptyLibrary, Unreadable, Loading };
    Q_ENUM(Content)

    // `preferences` none: the poster width stays at its default.
    LibraryScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<base::Preferences> preferences,
                       ScreenHost host, QObject* parent = nullptr);
    std::optional<ui::MediaKind> kind() const { return m_kind; }
    QString kindRaw() const { return m_kind ? ui::rawValue(*m_kind) : QString(); }
    void setKindRaw(const QString& raw);
    void setKind(ui::MediaKind kind);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    Sort sort() const { return m_sort; }
    void setSort(Sort sort);
    double posterWidth() const;
    void setPosterWidth(double width);
    static double minimumPosterWidth() { return base::SettingKeys::libraryPosterWidth.range.lowest; }
    static double maximumPosterWidth() { return base::SettingKeys::libraryPosterWidth.range.highest; }
    static double posterWidthStep() { return 10; }

    ui::PosterListModel* visibleModel() const { return m_visible; }
    const std::vector<ui::PosterItem>& visible() const { return m_visible->items(); }
    const std::optional<QString>& selection() const { return m_selection; }
    QString selectionText() const { return m_selection.value_or(QString()); }
    void setSelectionText(const QString& id);
    bool isPreviewing() const { return m_isPreviewing; }
    void setPreviewing(bool previewing);
    Content content() const { return m_content; }

    QString windowTitle() const;
    QString windowSubtitle() const;
    QString searchPrompt() const;
    QString filterSymbol() const;
    QList<LibraryChoiceValue> filterChoices() const;
    ValueListModel* filterChoicesList() const { return m_filterChoicesList; }
    QList<LibraryChoiceValue> sortChoices() const;
    ValueListModel* sortChoicesList() const { return m_sortChoicesList; }
    ui::EmptyStateValue emptyState() const;

    const ui::PosterItem* previewItem() const;
    bool hasPreview() const { return previewItem() != nullptr; }
    QString previewTitle() const;
    QString previewLine() const;
    QVariant previewQuality() const;
    ui::ArtworkValue previewBackdrop() const;
    QString previewAccessibleName() const;

    // The grid's callbacks: a click or Ctrl+Down opens, Return plays, Space flips the preview,
    // Escape closes it.
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void play(const QString& id);
    Q_INVOKABLE void togglePreview();
    Q_INVOKABLE void closePreview();
    // The preview's two buttons act on the previewed title and leave the preview open.
    Q_INVOKABLE void playPreviewed();
    Q_INVOKABLE void openPreviewed();
    Q_INVOKABLE void clearFilters();
    Q_INVOKABLE void addToLibrary();
    // The page drew its content for the first time: what the next views need is prepared.
    Q_INVOKABLE void prepareAhead();
    // How many times the visible list was recomputed (the task's runs).
    int recomputes() const { return m_recomputes; }
    // A recompute has started and its result is not shown yet.
    bool isRecomputing() const { return m_recomputing; }
    // Where the recomputes run: a worker pool of the page's own unless a test hands one in.
    void setWorkExecutor(asio::any_io_executor executor) { m_work = std::move(executor); }

Q_SIGNALS:
    void kindChanged();
    void queryChanged();
    void filterChanged();
    void sortChanged();
    void posterWidthChanged();
    void selectionChanged();
    void isPreviewingChanged();
    void contentChanged();
    void windowSubtitleChanged();
    void emptyStateChanged();
    void previewChanged();

private:
    ValueListModel* m_sortChoicesList = nullptr;
    ValueListModel* m_filterChoicesList = nullptr;
    struct Outcome;

    void titlesChanged();
    void recompute();
    void apply(Outcome outcome);
    void refreshContent();
    void applySelection(LibrarySelection next);

    std::shared_ptr<LibraryTitles> m_titles;
    ScreenHost m_host;
    // "library.posterWidth", which the search page shares.
    std::unique_ptr<ui::Preference> m_posterWidth;
    std::optional<ui::MediaKind> m_kind;
    QString m_query;
    Filter m_filter = Filter::All;
    Sort m_sort = Sort::Title;
    std::optional<QString> m_selection;
    bool m_isPreviewing = false;
    Content m_content = Content::Loading;
    // The catalogue of the titles at m_catalogueRevision; none while it is being prepared.
    std::shared_ptr<const LibraryCatalogue> m_catalogue;
    std::int64_t m_catalogueRevision = -1;
    ui::PosterListModel* m_visible;
    int m_recomputes = 0;
    // Only the result of the latest recompute is shown.
    std::uint64_t m_generation = 0;
    bool m_recomputing = false;
    bool m_hasResult = false;
    ui::PerfLog::Clock::time_point m_recomputeStarted;
    asio::any_io_executor m_work;
    ui::ViewTask m_task{this};
};

}  // namespace pellora::app
