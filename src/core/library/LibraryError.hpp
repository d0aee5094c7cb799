#pragma once
// The error of the catalogue operations: a title that is not in the library, or a title that would
// become a second live copy of one already there (carrying the existing title's id).

#include "base/Error.hpp"
#include "base/Uuid.hpp"

namespace pellora::core {

class LibraryError : public base::Error {
public:
    enum class Kind { notFound, alreadyInLibrary };

    static LibraryError notFound(base::Uuid titleId);
    static LibraryError alreadyInLibrary(base::Uuid existingTitleId);

    Kind kind() const noexcept { return m_kind; }
    // The title asked for (notFound) or the live title that clashes (alreadyInLibrary).
    const base::Uuid& titleId() const noexcept { return m_titleId; }

    friend bool operator==(const LibraryError& a, const LibraryError& b) noexcept {
        return a.m_kind == b.m_kind && a.m_titleId == b.m_titleId;
    }

private:
    LibraryError(Kind kind, base::Uuid titleId, std::string userMessage);

    Kind m_kind;
    base::Uuid m_titleId;
};

}  // namespace pellora::core
