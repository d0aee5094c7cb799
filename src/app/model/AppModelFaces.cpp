/*
 * Puts one AppModel behind several narrow interfaces, so that a screen depends only on the part it
 * uses. Each adapter holds the model weakly, passes calls on to it and relays the model's signals
 * as its own. When the model is null or already destroyed, reads give an empty, false, zero or
 * null value and actions do nothing. The adapter classes are private to this unit and are obtained
 * through the functions at its end, which return them as interfaces.
 */
#include "app/model/AppModelFaces.hpp"

#include <utility>

#include <QPointer>

#include "app/model/AppModel.hpp"

namespace pellora::app {

namespace {

class ModelTitles final : public LibraryTitles {
public:
    explicit ModelTitles(AppModel* model) : m_model(model) {
        // A null model is allowed and leaves nothing to connect; the methods then answer with
        // their fallbacks. Connections made below end by themselves when either the model or this
        // object is destroyed.
        if (!model) return;
        connect(model, &AppModel::hasLoadedChanged, this, &LibraryTitles::hasLoadedChanged);
        connect(model, &AppModel::libraryFailureChanged, this, &LibraryTitles::libraryFailureChanged);
        connect(model, &AppModel::titlesChanged, this, &LibraryTitles::titlesChanged);
        connect(model, &AppModel::titlesRevisionChanged, this, &LibraryTitles::titlesRevisionChanged);
    }

    bool hasLoaded() const override { return m_model && m_model->hasLoaded(); }
    QString libraryFailure() const override { return m_model ? m_model->libraryFailure() : QString(); }
    // Returns a reference, so the fallback has to be a member: a temporary empty list would be
    // gone before the caller read it. The model's list can be edited or replaced later, so work
    // that spans a wait should hold sharedTitles instead.
    const std::vector<ui::PosterItem>& titles() const override { return m_model ? m_model->titles() : m_none; }
    std::shared_ptr<const std::vector<ui::PosterItem>> sharedTitles() const override {
        // The result is never null. Without a model it is a fresh empty list, so callers can
        // dereference it unchecked.
        return m_model ? m_model->sharedTitles() : std::make_shared<const std::vector<ui::PosterItem>>();
    }
    std::int64_t titlesRevision() const override { return m_model ? m_model->titlesRevision() : 0; }
    void play(const ui::PosterItem& item) override {
        if (m_model) m_model->playItem(item);
    }
    std::vector<ui::PosterAction> posterActions(const ui::PosterItem& item) override {
        return m_model ? m_model->posterContextActions(item) : std::vector<ui::PosterAction>{};
    }

private:
    // Turns null by itself when the model is destroyed, which is what the checks in each method
    // rely on.
    QPointer<AppModel> m_model;
    std::vector<ui::PosterItem> m_none;
};

class ModelShelves final : public HomeShelves {
public:
    explicit ModelShelves(AppModel* model) : m_model(model) {
        if (!model) return;
        connect(model, &AppModel::homeShelvesChanged, this, &HomeShelves::shelvesChanged);
        connect(model, &AppModel::didLoadHomeShelvesChanged, this, &HomeShelves::didLoadChanged);
    }

    const std::vector<ui::ShelfModel>& shelves() const override { return m_model ? m_model->homeShelves() : m_none; }
    bool didLoad() const override { return m_model && m_model->didLoadHomeShelves(); }
    // Without a model the load finishes at once and didLoad stays false. The pointer is checked
    // only at the start, and the local copy is weak too, so it doesn't keep the model alive during
    // the wait.
    asio::awaitable<void> load() override {
        QPointer<AppModel> model = m_model;
        if (model) co_await model->loadHomeShelves();
    }

private:
    QPointer<AppModel> m_model;
    std::vector<ui::ShelfModel> m_none;
};

class ModelActivity final : public ActivityFeed {
public:
    explicit ModelActivity(AppModel* model) : m_model(model) {
        if (!model) return;
        connect(model, &AppModel::activityItemsChanged, this, &ActivityFeed::itemsChanged);
        connect(model, &AppModel::didLoadActivityChanged, this, &ActivityFeed::didLoadChanged);
    }

    const std::vector<ui::ActivityItem>& items() const override { return m_model ? m_model->activityItems() : m_none; }
    bool didLoad() const override { return m_model && m_model->didLoadActivity(); }
    asio::awaitable<void> load() override {
        QPointer<AppModel> model = m_model;
        if (model) co_await model->loadActivity();
    }
    // The model owns the tracker, so the pointer must not be kept beyond the model's life.
    ui::DownloadTracker* tracker() const override { return m_model ? m_model->tracker() : nullptr; }
    bool hasServices() const override { return m_model && m_model->hasServices(); }

private:
    QPointer<AppModel> m_model;
    std::vector<ui::ActivityItem> m_none;
};

class ModelTitleLibrary final : public TitleLibrary {
public:
    explicit ModelTitleLibrary(AppModel* model) : m_model(model) {
        // The revision is the one list signal relayed here. It moves on every assignment of the
        // titles, so listeners also hear of an assignment that left the list equal.
        if (model) connect(model, &AppModel::titlesRevisionChanged, this, &TitleLibrary::titlesRevisionChanged);
    }

    // Shared ownership: a caller that keeps the result can go on using the source after the model
    // has gone.
    std::shared_ptr<ui::LibraryDataSource> source() const override { return m_model ? m_model->source() : nullptr; }
    std::int64_t titlesRevision() const override { return m_model ? m_model->titlesRevision() : 0; }
    ui::DownloadTracker* tracker() const override { return m_model ? m_model->tracker() : nullptr; }
    bool hasServices() const override { return m_model && m_model->hasServices(); }
    void play(const ui::PosterItem& item) override {
        if (m_model) m_model->playItem(item);
    }
    void playSeason(const ui::PosterItem& item, std::int64_t season, bool fromFirstEpisode) override {
        if (m_model) m_model->playSeason(item, season, fromFirstEpisode);
    }
    void playEpisode(const ui::PosterItem& item, const ui::EpisodeModel& episode) override {
        if (m_model) m_model->playEpisode(item, episode);
    }
    void setEpisodeWatched(const ui::PosterItem& item, const ui::EpisodeModel& episode, bool watched) override {
        if (m_model) m_model->toggleEpisodeWatched(item, episode, watched);
    }
    // The item is taken by value so that it lives in the coroutine's frame; a reference could
    // outlast the caller's object during the wait.
    asio::awaitable<void> playCatalogueTitle(ui::PosterItem item) override {
        QPointer<AppModel> model = m_model;
        if (model) co_await model->playCatalogueTitle(std::move(item));
    }
    asio::awaitable<bool> addAndPlay(ui::PosterItem item, std::int64_t season) override {
        QPointer<AppModel> model = m_model;
        // A missing model gives the same false as an addition that didn't lead to playback.
        if (!model) co_return false;
        co_return co_await model->addAndPlay(std::move(item), season);
    }

private:
    QPointer<AppModel> m_model;
};

class ModelPalette final : public PaletteWindow {
public:
    explicit ModelPalette(AppModel* model) : m_model(model) {
        if (model) connect(model, &AppModel::isPaletteShownChanged, this, &PaletteWindow::shownChanged);
    }

    bool isShown() const override { return m_model && m_model->isPaletteShown(); }
    void hide() override {
        if (m_model && m_model->isPaletteShown()) m_model->setPaletteShown(false);
    }
    // On the home screen, or with nothing selected, the title replaces the pushed pages; on other
    // destinations it goes on top of them. With a path of a, b, opening c gives c alone at home
    // and a, b, c elsewhere. Closing the palette is left to the caller.
    void openTitle(const QString& id) override {
        if (!m_model) return;
        const auto selection = m_model->selection();
        if (!selection || *selection == SidebarItem::home) {
            m_model->setPath({id});
        } else {
            // The path is copied, extended and handed back through setPath, because the model
            // compares and notifies there.
            QStringList path = m_model->path();
            path << id;
            m_model->setPath(std::move(path));
        }
    }
    void toggleSidebar() override {
        if (m_model) m_model->toggleSidebar();
    }

private:
    QPointer<AppModel> m_model;
};

}  // namespace

// The adapter gets no QObject parent, so its life depends on the returned shared pointer alone.
// The same holds for the functions below, and each call makes a new adapter.
std::shared_ptr<LibraryTitles> libraryTitlesOf(AppModel* model) { return std::make_shared<ModelTitles>(model); }

std::shared_ptr<HomeShelves> homeShelvesOf(AppModel* model) { return std::make_shared<ModelShelves>(model); }

std::shared_ptr<ActivityFeed> activityFeedOf(AppModel* model) { return std::make_shared<ModelActivity>(model); }

std::shared_ptr<TitleLibrary> titleLibraryOf(AppModel* model) { return std::make_shared<ModelTitleLibrary>(model); }

std::shared_ptr<PaletteWindow> paletteWindowOf(AppModel* model) { return std::make_shared<ModelPalette>(model); }

}  // namespace pellora::app
