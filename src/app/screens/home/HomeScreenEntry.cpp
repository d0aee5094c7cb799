/*
 * Creates the home page's model from the parts it is given; the owner becomes its Qt parent and
 * deletes it.
 */
#include "app/screens/home/HomeScreenEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/screens/home/HomeScreenModel.hpp"

namespace pellora::app {

QObject* makeHomeScreen(const ScreenParts& parts, QObject* owner) {
    return new HomeScreenModel(libraryTitlesOf(parts.model), homeShelvesOf(parts.model), parts.host, owner);
}

}  // namespace pellora::app
