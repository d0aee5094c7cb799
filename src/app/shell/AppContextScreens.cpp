// The screen models built with their services injected, made for the views that show them.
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
    if (model() && model()->services()) return model()->services()->catalogue();
    return m_catalogue;
}

void AppContext::setCatalogue(std::shared_ptr<CatalogueServices> catalogue) { m_catalogue = std::move(catalogue); }

void AppContext::setClock(base::DateSource now) { m_now = now ? std::move(now) : base::DateSource(base::currentDate); }

QObject* AppContext::makeScreenModel(const QString& identity, QObject* owner) {
    AppModel* model = this->model();
    QObject* made = nullptr;
    if (identity == u"discover") {
        auto* screen = new DiscoverScreenModel(catalogue(), hostFor(model, this), owner);
        if (model) {
            screen->setLibraryTitles(model->sharedTitles());
            connect(model, &AppModel::titlesChanged, screen,
                    [screen, model] { screen->setLibraryTitles(model->sharedTitles()); });
        }
        made = screen;
    } else if (identity == u"calendar") {
        made = new CalendarScreenModel(
            catalogue(), hostFor(model, this), [] { return base::Calendar::current(); }, m_now, owner);
    } else if (identity == u"addtitle") {
        std::shared_ptr<ui::Scheduler> scheduler = model ? model->sharedScheduler() : nullptr;
        made = new AddTitleSheetModel(catalogue(), std::move(scheduler), hostFor(model, this), owner);
    }
    if (made) QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

void AppContext::keepWith(QObject* screenModel, QObject* item) const {
    if (screenModel && item) screenModel->setParent(item);
}

}  // namespace pellora::app
