#pragma once
// The Home page: the hero (the first title of the "continue" shelf, from no other shelf), which
// content shows (placeholders until the first load, the empty state when every shelf is empty, or
// why the library could not be read, else the shelves that have titles), the page's load (run
// while the page is on screen once the model has loaded, again whenever the library's titles
// change) and its actions. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/model/HomeShelves.hpp"
#include "app/model/LibraryTitles.hpp"
#include "app/model/ScreenHost.hpp"
#include "ui/ViewTask.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/models/ShelfListModel.hpp"

namespace pellora::app {

enum class HomeContentKind { loading, empty, shelves };

struct HomeContent {
    std::optional<ui::PosterItem> hero;
    HomeContentKind kind = HomeContentKind::loading;
    // The shelves with titles, in the model's order.
    std::vector<ui::ShelfModel> shelves;
};
HomeContent homeContent(const std::vector<ui::ShelfModel>& shelves, bool didLoad);
// The first title of each kind the shelves show (all of them the library's), in the order of the
// kinds: the pages a person is likeliest to open first.
std::vector<QString> firstOfEachKind(const std::vector<ui::ShelfModel>& shelves);

class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home page's entry")
    // Whether the page is on screen: the load runs only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged FINAL)
    Q_PROPERTY(pellora::ui::ShelfListModel* shelves READ shelves CONSTANT FINAL)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY heroChanged FINAL)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY heroChanged FINAL)
    Q_PROPERTY(QString heroEyebrow READ heroEyebrow CONSTANT FINAL)
    Q_PROPERTY(QStringList heroMetadata READ heroMetadata NOTIFY heroChanged FINAL)
    Q_PROPERTY(QVariant heroQuality READ heroQuality NOTIFY heroChanged FINAL)
    // The empty artwork while there is none.
    Q_PROPERTY(pellora::ui::ArtworkValue heroBackdrop READ heroBackdrop NOTIFY heroChanged FINAL)
    // The empty state's texts (title, message, symbol, tips, actionTitle), or why the library
    // could not be read.
    Q_PROPERTY(pellora::ui::EmptyStateValue emptyState READ emptyState NOTIFY emptyStateChanged FINAL)
public:
    // Unreadable: no shelf has titles because the library could not be read.
    enum class Content { Loading, Empty, Unreadable, Shelves };
    Q_ENUM(Content)

    HomeScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<HomeShelves> source, ScreenHost host,
                    QObject* parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active);
    Content content() const { return m_content; }
    ui::ShelfListModel* shelves() const { return m_shelves; }
    const std::optional<ui::PosterItem>& hero() const { return m_hero; }
    bool hasHero() const { return m_hero.has_value(); }
    QString heroTitle() const { return m_hero ? m_hero->title : QString(); }
    QString heroEyebrow() const;
    QStringList heroMetadata() const;
    QVariant heroQuality() const;
    ui::ArtworkValue heroBackdrop() const;
    ui::EmptyStateValue emptyState() const;

    Q_INVOKABLE void resume();
    Q_INVOKABLE void details();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void seeAll();
    Q_INVOKABLE void addToLibrary();
    // The page drew its content for the first time: what the next views need is prepared.
    Q_INVOKABLE void prepareAhead();

Q_SIGNALS:
    void activeChanged();
    void contentChanged();
    void heroChanged();
    void emptyStateChanged();

private:
    void refresh();
    void runLoad();

    std::shared_ptr<LibraryTitles> m_titles;
    std::shared_ptr<HomeShelves> m_source;
    ScreenHost m_host;
    bool m_active = false;
    Content m_content = Content::Loading;
    std::optional<ui::PosterItem> m_hero;
    ui::ShelfListModel* m_shelves;
    ui::ViewTask m_load;
};

}  // namespace pellora::app
