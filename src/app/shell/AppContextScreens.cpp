// The screen models, each made by the entry beside its screen (its row of the screen table) from
// the parts the shell holds.
#include <utility>

#include <QQmlEngine>

#include "app/model/AppModelServices.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenParts.hpp"
#include "app/shell/AppContext.hpp"
#include "app/shell/Destinations.hpp"

namespace pellora::app {

namespace {

// Starts from the model's own host, or an empty one without a model, and sets the callbacks that
// need the shell. Each holds the context weakly, so a call after its destruction does nothing.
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
    // The catalogue set by hand answers only while there is no model or no service container.
    if (model() && model()->services()) return model()->services()->catalogue();
    return m_catalogue;
}

void AppContext::setCatalogue(std::shared_ptr<CatalogueServices> catalogue) { m_catalogue = std::move(catalogue); }

// An empty function would throw when called, so it is replaced by the real current date.
void AppContext::setClock(base::DateSource now) { m_now = now ? std::move(now) : base::DateSource(base::currentDate); }

QObject* AppContext::makeScreenModel(const QString& identity, QObject* owner) {
    const ScreenRow* entry = screenRow(identity);
    if (!entry) return nullptr;
    AppModel* model = this->model();
    // Gathered afresh on each call, so a catalogue or clock set later reaches only the models made
    // after it. Without a model, each call also makes a scheduler of its own.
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
    // An object without a parent returned to QML would otherwise belong to the JavaScript engine
    // and could be collected. A caller passing a null owner must therefore give it a parent, as
    // keepWith does, or delete it.
    if (made) QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

void AppContext::keepWith(QObject* screenModel, QObject* item) const {
    if (screenModel && item) screenModel->setParent(item);
}

}  // namespace pellora::app
