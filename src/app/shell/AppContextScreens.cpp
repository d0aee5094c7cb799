// The screen models, each made by the entry beside its screen from the parts the shell holds.
#include <utility>

#include <QQmlEngine>

#include "app/model/AppModelServices.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenParts.hpp"
#include "app/overlays/addtitle/AddTitleSheetEntry.hpp"
#include "app/overlays/palette/CommandPaletteEntry.hpp"
#include "app/overlays/person/PersonFilmographyEntry.hpp"
#include "app/screens/activity/ActivityScreenEntry.hpp"
#include "app/screens/calendar/CalendarScreenEntry.hpp"
#include "app/screens/discover/DiscoverScreenEntry.hpp"
#include "app/screens/home/HomeScreenEntry.hpp"
#include "app/screens/library/LibraryScreenEntry.hpp"
#include "app/screens/search/SearchScreenEntry.hpp"
#include "app/screens/title/TitlePageEntry.hpp"
#include "app/settings/SettingsPanesEntry.hpp"
#include "app/shell/AppContext.hpp"

namespace pellora::app {

namespace {

using ScreenEntry = QObject* (*)(const ScreenParts&, QObject* owner);

struct NamedEntry {
    const char16_t* identity;
    ScreenEntry make;
};

constexpr NamedEntry kEntries[] = {
    {u"home", makeHomeScreen},
    {u"discover", makeDiscoverScreen},
    {u"library.movie", makeMoviesScreen},
    {u"library.series", makeShowsScreen},
    {u"calendar", makeCalendarScreen},
    {u"search", makeSearchScreen},
    {u"activity", makeActivityScreen},
    {u"title", makeTitlePage},
    {u"addtitle", makeAddTitleSheet},
    {u"person", makePersonSheet},
    {u"palette", makeCommandPalette},
    {u"settings.indexers", makeIndexersPane},
    {u"settings.metadata", makeMetadataPane},
};

ScreenHost hostFor(AppModel* model, AppContext* context) {
    ScreenHost host = model ? ScreenHost::forModel(*model) : ScreenHost{};
    const QPointer<AppContext> target(context);
    host.openSettings = [target](const QString& pane) {
        if (target) target->openSettings(pane);
    };
    host.reveal = [target](const QString& path) {
        if (target) target->revealInFileManager(path);
    };
    host.openExternal = [target](const QUrl& url) {
        if (target) target->openExternal(url);
    };
    host.requestWelcome = [target] {
        if (target) target->requestWelcome();
    };
    host.openGallery = [target] {
        if (target) target->openGallery();
    };
    host.prepareAhead = [target](const std::vector<QString>& likelyTitles) {
        if (target) target->prepareAhead(likelyTitles);
    };
    return host;
}

}  // namespace

std::shared_ptr<CatalogueServices> AppContext::catalogue() const {
    if (model() && model()->services()) return model()->services()->catalogue();
    return m_catalogue;
}

void AppContext::setCatalogue(std::shared_ptr<CatalogueServices> catalogue) { m_catalogue = std::move(catalogue); }

void AppContext::setClock(base::DateSource now) { m_now = now ? std::move(now) : base::DateSource(base::currentDate); }

QObject* AppContext::makeScreenModel(const QString& identity, QObject* owner) {
    const NamedEntry* entry = nullptr;
    for (const NamedEntry& candidate : kEntries)
        if (identity == QStringView(candidate.identity)) entry = &candidate;
    if (!entry) return nullptr;
    AppModel* model = this->model();
    const ScreenParts parts{
        .model = model,
        .catalogue = catalogue(),
        .host = hostFor(model, this),
        .preferences = model ? model->preferences() : m_preferences,
        .scheduler =
            model ? model->sharedScheduler() : std::shared_ptr<ui::Scheduler>(std::make_shared<ui::QtScheduler>()),
        .now = m_now,
    };
    QObject* made = entry->make(parts, owner);
    if (made) QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

void AppContext::keepWith(QObject* screenModel, QObject* item) const {
    if (screenModel && item) screenModel->setParent(item);
}

}  // namespace pellora::app
