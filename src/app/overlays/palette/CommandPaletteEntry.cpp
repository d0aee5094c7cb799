/*
 * Builds the palette's model from the shared screen parts, taking the window state and the library
 * titles from the application model's faces.
 */
#include "app/overlays/palette/CommandPaletteEntry.hpp"

#include "app/model/AppModelFaces.hpp"
#include "app/overlays/palette/CommandPaletteModel.hpp"

namespace pellora::app {

QObject* makeCommandPalette(const ScreenParts& parts, QObject* owner) {
    return new CommandPaletteModel(paletteWindowOf(parts.model), libraryTitlesOf(parts.model), parts.catalogue,
                                   parts.scheduler, parts.host, owner);
}

}  // namespace pellora::app
