/*
 * Builds the search model from the screen's shared parts and makes `owner` its QObject parent,
 * which deletes it with itself.
 */
#include "app/screens/search/SearchScreenEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/screens/search/SearchScreenModel.hpp"

namespace pellora::app {

QObject* makeSearchScreen(const ScreenParts& parts, QObject* owner) {
    return new SearchScreenModel(libraryTitlesOf(parts.model), parts.catalogue, parts.preferences, parts.scheduler,
                                 parts.host, owner);
}

}  // namespace pellora::app
