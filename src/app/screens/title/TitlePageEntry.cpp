/*
 * Builds the title page's model and returns it as a plain QObject whose lifetime follows the given
 * owner.
 */
#include "app/screens/title/TitlePageEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/screens/title/TitlePageModel.hpp"

namespace pellora::app {

QObject* makeTitlePage(const ScreenParts& parts, QObject* owner) {
    return new TitlePageModel(titleLibraryOf(parts.model), parts.catalogue, parts.scheduler, parts.host, owner);
}

}  // namespace pellora::app
