/*
 * Builds the catalogue's errors: each factory pairs a kind with its fixed user message and the
 * title's id, and the private constructor also hands that id to the base error as upper-case text.
 */
#include "core/library/LibraryError.hpp"

#include <utility>

namespace pellora::core {

LibraryError::LibraryError(Kind kind, base::Uuid titleId, std::string userMessage)
    : base::Error(std::move(userMessage), "title " + titleId.upperText()), m_kind(kind), m_titleId(titleId) {}

LibraryError LibraryError::notFound(base::Uuid titleId) {
    return LibraryError(Kind::notFound, titleId, "This title is no longer in your library.");
}

LibraryError LibraryError::alreadyInLibrary(base::Uuid existingTitleId) {
    return LibraryError(Kind::alreadyInLibrary, existingTitleId, "This title is already in your library.");
}

}  // namespace pellora::core
