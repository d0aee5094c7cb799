#pragma once
// Image paths of the metadata records and the sizes at which the screens ask for them. A path
// becomes an address only when it is joined with an image configuration's base address and a size.
// Plain values; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/Json.hpp"
#include "base/Url.hpp"

namespace pellora::core {

class ImageConfiguration;

// The size segment of an image address ("w342", "original"); any text is a size.
struct ImageSize {
    std::string rawValue;

    static const ImageSize w92;
    static const ImageSize w154;
    static const ImageSize w185;
    static const ImageSize w300;
    static const ImageSize w342;
    static const ImageSize w500;
    static const ImageSize w780;
    static const ImageSize w1280;
    static const ImageSize original;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

inline const ImageSize ImageSize::w92{"w92"};
inline const ImageSize ImageSize::w154{"w154"};
inline const ImageSize ImageSize::w185{"w185"};
inline const ImageSize ImageSize::w300{"w300"};
inline const ImageSize ImageSize::w342{"w342"};
inline const ImageSize ImageSize::w500{"w500"};
inline const ImageSize ImageSize::w780{"w780"};
inline const ImageSize ImageSize::w1280{"w1280"};
inline const ImageSize ImageSize::original{"original"};

// An image's path at the metadata service, exactly as the service sent it.
class ImagePath {
public:
    ImagePath() = default;
    explicit ImagePath(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const noexcept { return m_path; }

    // The address of the image at `size`: the base address, one "/", the size, one "/", the path
    // (a slash is added only where the base lacks a trailing one or the path a leading one).
    // Absent when the joined text is not an address.
    std::optional<base::Url> url(const ImageSize& size, const ImageConfiguration& configuration) const;

private:
    std::string m_path;
};

// Equality and hashing by path (canonically equivalent texts alike); the JSON form is the path
// text itself.
bool metadataEqual(const ImagePath& a, const ImagePath& b);
void metadataHashInto(std::size_t& seed, const ImagePath& value);
void metadataRead(const base::JsonReader& in, ImagePath& out);
void metadataWrite(base::JsonWriter& out, const ImagePath& value);
bool operator==(const ImagePath& a, const ImagePath& b);

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::ImageSize> {
    std::size_t operator()(const pellora::core::ImageSize& size) const {
        return std::hash<std::string>{}(size.rawValue);
    }
};
template <>
struct std::hash<pellora::core::ImagePath> {
    std::size_t operator()(const pellora::core::ImagePath& path) const;
};
