// The catalogue screens' view models, made for the screen items that ask for them.
#include <utility>

#include <QQmlEngine>

#include "app/model/AppModelServices.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/overlays/addtitle/AddTitleSheetModel.hpp"
#include "app/screens/calendar/CalendarScreenModel.hpp"
#include "app/screens/discover/DiscoverScreenModel.hpp"
#include "app/shell/AppContext.hpp"
#include "base/Calendar.hpp"

namespace pellora::app {

namespace {

ScreenHost hostFor(AppModel* model, AppContext* context) {
    ScreenHost host = model ? ScreenHost::forModel(*model) : ScreenHost{};
    host.openSettings = [target = QPointer<AppContext>(context)](const QString& pane) {
        if (target) target->openSettings(pane);
    };
    return host;
}

}  // namespace

std::shared_ptr<CatalogueServices> AppContext::catalogue() const {
    if (m_model && m_model->services()) return m_model->services()->catalogue();
    return m_catalogue;
}

void AppContext::setCatalogue(std::shared_ptr<CatalogueServices> catalogue) { m_catalogue = std::move(catalogue); }

void AppContext::setClock(base::DateSource now) { m_now = now ? std::move(now) : base::DateSource(base::currentDate); }

DiscoverScreenModel* AppContext::makeDiscoverScreen(QObject* owner) {
    auto* screen = new DiscoverScreenModel(catalogue(), hostFor(m_model, this), owner);
    if (AppModel* model = m_model.data()) {
        screen->setLibraryTitles(model->titles());
        connect(model, &AppModel::titlesChanged, screen,
                [screen, model] { screen->setLibraryTitles(model->titles()); });
    }
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    return screen;
}

CalendarScreenModel* AppContext::makeCalendarScreen(QObject* owner) {
    auto* screen = new CalendarScreenModel(
        catalogue(), hostFor(m_model, this), [] { return base::Calendar::current(); }, m_now, owner);
    QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
    return screen;
}

AddTitleSheetModel* AppContext::makeAddTitleSheet(QObject* owner) {
    std::shared_ptr<ui::Scheduler> scheduler = m_model ? m_model->sharedScheduler() : nullptr;
    auto* sheet = new AddTitleSheetModel(catalogue(), std::move(scheduler), hostFor(m_model, this), owner);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::CppOwnership);
    return sheet;
}

}  // namespace pellora::app
