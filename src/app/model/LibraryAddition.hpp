#pragma once
// What adding a catalogue title to the library came to, sorted once for every screen that adds
// one: the stored title, the library title that was there already, a failure with its sentence, or
// a cancellation. A cancelled addition says nothing: the screen drops what it showed of the
// addition in progress and shows no notice. Main thread (the screens await it there).

#include <cstdint>
#include <exception>
#include <optional>

#include <asio/awaitable.hpp>

#include "base/Uuid.hpp"
#include "core/library/Title.hpp"

namespace pellora::app {

struct LibraryAddition {
    enum class Kind : std::uint8_t { added, alreadyThere, failed, cancelled };

    Kind kind = Kind::failed;
    // added: the stored title.
    std::optional<core::Title> title;
    // alreadyThere: the library title the catalogue title stands for.
    std::optional<base::Uuid> existing;
    // failed: what the addition threw.
    std::exception_ptr failure;

    // Awaits `addition` (CatalogueServices::addToLibrary or addPosterItemToLibrary) and sorts what
    // it gave; never throws.
    static asio::awaitable<LibraryAddition> of(asio::awaitable<core::Title> addition);
};

}  // namespace pellora::app
