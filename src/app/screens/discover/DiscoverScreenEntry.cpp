/*
 * Builds the discover model as a child of the given owner and hands it the library's titles now
 * and after every change.
 */
#include "app/screens/discover/DiscoverScreenEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/screens/discover/DiscoverScreenModel.hpp"

namespace pellora::app {

QObject* makeDiscoverScreen(const ScreenParts& parts, QObject* owner) {
    auto* screen = new DiscoverScreenModel(parts.catalogue, parts.host, owner);
    if (!parts.model) return screen;
    std::shared_ptr<LibraryTitles> titles = libraryTitlesOf(parts.model);
    screen->setLibraryTitles(titles->titles());
    // The captured pointer keeps the titles object alive until Qt drops this connection.
    QObject::connect(titles.get(), &LibraryTitles::titlesChanged, screen,
                     [screen, titles] { screen->setLibraryTitles(titles->titles()); });
    return screen;
}

}  // namespace pellora::app
