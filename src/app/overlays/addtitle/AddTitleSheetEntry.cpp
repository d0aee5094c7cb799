/*
 * Builds the add sheet's model from the screen parts; owner becomes its QObject parent and deletes
 * it.
 */
#include "app/overlays/addtitle/AddTitleSheetEntry.hpp"

#include "app/overlays/addtitle/AddTitleSheetModel.hpp"

namespace pellora::app {

QObject* makeAddTitleSheet(const ScreenParts& parts, QObject* owner) {
    return new AddTitleSheetModel(parts.catalogue, parts.scheduler, parts.host, owner);
}

}  // namespace pellora::app
