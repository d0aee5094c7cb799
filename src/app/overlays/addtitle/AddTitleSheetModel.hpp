#pragma once
// The add-title sheet: a debounced catalogue search, a highlighted row moved by the arrow keys,
// a quality preset and one addition at a time. The rules are pure functions (the content state, a
// row's trailing element, the highlight's move); `AddTitleSheetModel` runs the search and the
// additions on the main thread and notifies each property only when it changes.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "core/library/Title.hpp"
#include "core/release/QualityProfileConfig.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::app {

// What the content area shows: one of the empty states, or the list.
struct AddSheetContent {
    enum class State { noKey, failed, prompt, results, noResults };
    State state = State::prompt;
    QString title;
    QString message;
    QString systemImage;
    QString actionTitle;  // empty: no button

    friend bool operator==(const AddSheetContent&, const AddSheetContent&) = default;
};

AddSheetContent addSheetContent(bool hasKey, const std::optional<QString>& message, const QString& query,
                                bool hasResults, bool isSearching);

// A row's trailing element: the "In Library" pill, a spinner, or the "Add" button.
enum class AddRowTrailing { inLibrary, adding, add };
AddRowTrailing addRowTrailing(const CatalogueResult& result, const std::optional<QString>& adding);

// The highlight after an arrow key: none for an empty list; from no highlight Down takes the first
// row and Up the last; clamped at both ends.
std::optional<QString> movedSelection(const std::vector<CatalogueResult>& results,
                                      const std::optional<QString>& selection, int offset);

// The sheet's rows keyed by `CatalogueResult::id`.
class AddTitleResultListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the add-title sheet")
public:
    explicit AddTitleResultListModel(QObject* parent = nullptr);
    void setRows(const std::vector<CatalogueResult>& results, const std::optional<QString>& selection,
                 const std::optional<QString>& adding);
};

class AddTitleSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(pellora::app::AddTitleResultListModel* results READ resultsModel CONSTANT FINAL)
    Q_PROPERTY(QString selection READ selectionText NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged FINAL)
    Q_PROPERTY(QStringList presetNames READ presetNames CONSTANT FINAL)
    Q_PROPERTY(int presetIndex READ presetIndex WRITE setPresetIndex NOTIFY presetIndexChanged FINAL)
    Q_PROPERTY(QString presetDescription READ presetDescription NOTIFY presetIndexChanged FINAL)
    // The picker's face: "Quality: <preset>".
    Q_PROPERTY(QString presetLabel READ presetLabel NOTIFY presetIndexChanged FINAL)
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString contentTitle READ contentTitle NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString contentMessage READ contentMessage NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString contentSymbol READ contentSymbol NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString contentActionTitle READ contentActionTitle NOTIFY contentChanged FINAL)
public:
    // Each value is its rule's, so the two cannot drift apart.
    enum class ContentState {
        NoKey = static_cast<int>(AddSheetContent::State::noKey),
        Failed = static_cast<int>(AddSheetContent::State::failed),
        Prompt = static_cast<int>(AddSheetContent::State::prompt),
        Results = static_cast<int>(AddSheetContent::State::results),
        NoResults = static_cast<int>(AddSheetContent::State::noResults),
    };
    Q_ENUM(ContentState)

    static constexpr double kToastSeconds = 3.6;
    static constexpr std::chrono::milliseconds kDebounce{300};

    // `catalogue` none: the sample data, which cannot search.
    AddTitleSheetModel(std::shared_ptr<CatalogueServices> catalogue, std::shared_ptr<ui::Scheduler> scheduler,
                       ScreenHost host, QObject* parent = nullptr);
    ~AddTitleSheetModel() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::vector<CatalogueResult>& results() const { return m_results; }
    AddTitleResultListModel* resultsModel() const { return m_resultsModel; }
    const std::optional<QString>& selection() const { return m_selection; }
    QString selectionText() const { return m_selection.value_or(QString()); }
    bool isSearching() const { return m_isSearching; }
    const std::optional<QString>& adding() const { return m_adding; }
    const std::optional<QString>& message() const { return m_message; }
    QStringList presetNames() const;
    QString presetLabel() const;
    int presetIndex() const { return m_presetIndex; }
    void setPresetIndex(int index);
    const core::QualityProfileConfig& preset() const;
    QString presetDescription() const;
    const AddSheetContent& content() const { return m_content; }
    ContentState contentState() const { return static_cast<ContentState>(m_content.state); }
    QString contentTitle() const { return m_content.title; }
    QString contentMessage() const { return m_content.message; }
    QString contentSymbol() const { return m_content.systemImage; }
    QString contentActionTitle() const { return m_content.actionTitle; }

    // The sheet was shown (a search for the current text) or closed (the search stops).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // Arrow keys: always handled.
    Q_INVOKABLE bool moveSelection(int offset);
    Q_INVOKABLE void select(const QString& id);
    // The selected result's row, or -1.
    Q_INVOKABLE int selectionRow() const;
    // Return: adds the highlighted row unless it is in the library.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void add(const QString& id);
    Q_INVOKABLE void openMetadataSettings();
    Q_INVOKABLE void done();
    void showAddedTitle(const core::Title& title);

Q_SIGNALS:
    void queryChanged();
    void selectionChanged();
    void isSearchingChanged();
    void presetIndexChanged();
    void contentChanged();

private:
    bool hasKey() const;
    void startSearch();
    asio::awaitable<void> search(QString query);
    asio::awaitable<void> runAdd(CatalogueResult result, core::QualityProfileConfig preset);
    void setResults(std::vector<CatalogueResult> results);
    void setSelection(std::optional<QString> selection);
    void setSearching(bool searching);
    void setAdding(std::optional<QString> adding);
    void setMessage(std::optional<QString> message);
    void markExisting(const QString& id, const base::Uuid& title);
    void refresh();

    std::shared_ptr<CatalogueServices> m_catalogue;
    std::shared_ptr<ui::Scheduler> m_scheduler;
    ScreenHost m_host;
    ui::ViewTask m_searchTask;
    QMetaObject::Connection m_keyObserver;

    QString m_query;
    std::vector<CatalogueResult> m_results;
    std::optional<QString> m_selection;
    int m_presetIndex = 1;
    bool m_isSearching = false;
    std::optional<QString> m_adding;
    std::optional<QString> m_message;
    AddSheetContent m_content;
    AddTitleResultListModel* m_resultsModel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pellora::app
