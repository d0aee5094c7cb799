#pragma once
// The Home page: the hero (the first title of the "continue" shelf, from no other shelf), which
// content shows (placeholders until the first load, the empty state when every shelf is empty, or
// why the library could not be read, else the shelves that have titles), the page's load (run
// while the page is on screen once the model has loaded, again whenever the library's titles
// change) and its actions. Main thread only.

#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/model/AppModel.hpp"
#include "ui/ViewTask.hpp"
#include "ui/components/ComponentRules.hpp"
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

class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::AppModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Whether the page is on screen: the load runs only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(pellora::ui::ShelfListModel* shelves READ shelves CONSTANT)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY heroChanged)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY heroChanged)
    Q_PROPERTY(QString heroEyebrow READ heroEyebrow CONSTANT)
    Q_PROPERTY(QStringList heroMetadata READ heroMetadata NOTIFY heroChanged)
    Q_PROPERTY(QVariant heroQuality READ heroQuality NOTIFY heroChanged)
    Q_PROPERTY(QVariant heroBackdrop READ heroBackdrop NOTIFY heroChanged)
    // The empty state's texts (title, message, symbol, tips, actionTitle), or why the library
    // could not be read.
    Q_PROPERTY(pellora::ui::EmptyStateValue emptyState READ emptyState NOTIFY emptyStateChanged)
public:
    // Unreadable: no shelf has titles because the library could not be read.
    enum class Content { Loading, Empty, Unreadable, Shelves };
    Q_ENUM(Content)

    explicit HomeScreenModel(QObject* parent = nullptr);

    AppModel* model() const { return m_model; }
    void setModel(AppModel* model);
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
    QVariant heroBackdrop() const;
    ui::EmptyStateValue emptyState() const;

    Q_INVOKABLE void resume();
    Q_INVOKABLE void details();
    Q_INVOKABLE void open(const QString& id);
    Q_INVOKABLE void seeAll();
    Q_INVOKABLE void addToLibrary();

Q_SIGNALS:
    void modelChanged();
    void activeChanged();
    void contentChanged();
    void heroChanged();
    void emptyStateChanged();

private:
    void refresh();
    void runLoad();

    QPointer<AppModel> m_model;
    bool m_active = false;
    Content m_content = Content::Loading;
    std::optional<ui::PosterItem> m_hero;
    ui::ShelfListModel* m_shelves;
    std::vector<QMetaObject::Connection> m_connections;
    ui::ViewTask m_load;
};

}  // namespace pellora::app
