/*
 * Creates a library page's model for one media kind, with the owner as its Qt parent; two public
 * functions choose the kind.
 */
#include "app/screens/library/LibraryScreenEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/screens/library/LibraryScreenModel.hpp"

namespace pellora::app {

namespace {

QObject* makeLibraryScreen(const ScreenParts& parts, ui::MediaKind kind, QObject* owner) {
    auto* screen = new LibraryScreenModel(libraryTitlesOf(parts.model), parts.preferences, parts.host, owner);
    // Needed to get any rows: the model's recompute returns at once while no kind is set.
    screen->setKind(kind);
    return screen;
}

}  // namespace

QObject* makeMoviesScreen(const ScreenParts& parts, QObject* owner) {
    return makeLibraryScreen(parts, ui::MediaKind::movie, owner);
}

QObject* makeShowsScreen(const ScreenParts& parts, QObject* owner) {
    return makeLibraryScreen(parts, ui::MediaKind::series, owner);
}

}  // namespace pellora::app
