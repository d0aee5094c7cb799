/*
 * Builds the person sheet and ties it to the application model through a guarded pointer: the
 * host's dismiss is replaced by one that dismisses the model's person, and later presented persons
 * are passed on.
 */
#include "app/overlays/person/PersonFilmographyEntry.hpp"

#include <QPointer>

#include "app/model/AppModel.hpp"
#include "app/overlays/person/PersonFilmographyModel.hpp"

namespace pellora::app {

QObject* makePersonSheet(const ScreenParts& parts, QObject* owner) {
    const QPointer<AppModel> model(parts.model);
    ScreenHost host = parts.host;
    host.dismiss = [model] {
        if (model) model->dismissPerson();
    };
    core::PersonSummary person = model && model->presentedPerson() ? *model->presentedPerson() : core::PersonSummary{};
    auto* sheet = new PersonFilmographyModel(parts.catalogue, std::move(host), std::move(person), owner);
    if (model) {
        QObject::connect(model, &AppModel::presentedPersonChanged, sheet, [sheet, model] {
            // With no person presented, the sheet keeps its last one.
            if (model && model->presentedPerson()) sheet->present(*model->presentedPerson());
        });
    }
    return sheet;
}

}  // namespace pellora::app
