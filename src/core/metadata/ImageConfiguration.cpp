/*
 * Holds the process-wide image configuration override behind a mutex and joins a configuration, a
 * size and a path into an image address. It also gives image paths their equality, hash and JSON
 * form.
 */
#include "core/metadata/ImageConfiguration.hpp"

#include <mutex>

#include "core/metadata/ImagePath.hpp"

namespace pellora::core {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Touch this only while holding overrideMutex(). Both are function-local statics, so they are
// ready even when first used during static initialisation.
std::optional<ImageConfiguration>& overrideSlot() {
    static std::optional<ImageConfiguration> slot;
    return slot;
}

}  // namespace

ImageConfiguration ImageConfiguration::defaultConfiguration() {
    return ImageConfiguration{
        .baseURL = std::string(kDefaultImageBaseURL),
        .posterSizes = {"w92", "w154", "w185", "w342", "w500", "w780", "original"},
        .backdropSizes = {"w300", "w780", "w1280", "original"},
        .profileSizes = {"w45", "w185", "h632", "original"},
        .stillSizes = {"w92", "w185", "w300", "original"},
        .logoSizes = {"w45", "w92", "w154", "w185", "w300", "w500", "original"},
    };
}

ImageConfiguration ImageConfiguration::current() {
    // The copy is made under the lock and the default built after it, so a caller's configuration
    // stays unchanged when setOverride() runs later.
    std::optional<ImageConfiguration> copy;
    {
        std::lock_guard lock(overrideMutex());
        copy = overrideSlot();
    }
    return copy ? std::move(*copy) : defaultConfiguration();
}

void ImageConfiguration::setOverride(std::optional<std::string> baseURL) {
    // Prepared before the lock is taken, to hold it only for the assignment; an empty replacement
    // clears the override.
    std::optional<ImageConfiguration> replacement;
    if (baseURL) {
        replacement = defaultConfiguration();
        replacement->baseURL = std::move(*baseURL);
    }
    std::lock_guard lock(overrideMutex());
    overrideSlot() = std::move(replacement);
}

// A base ending in "/t/p", size "w342" and path "/a.jpg" give "/t/p/w342/a.jpg". An empty path
// still gets its slash, so the text then ends in "w342/".
std::optional<base::Url> ImagePath::url(const ImageSize& size, const ImageConfiguration& configuration) const {
    std::string text = configuration.baseURL;
    if (!text.ends_with('/')) text.push_back('/');
    text += size.rawValue;
    if (!m_path.starts_with('/')) text.push_back('/');
    text += m_path;
    auto parsed = base::Url::parse(text);
    if (!parsed || !parsed->isAbsolute()) return std::nullopt;
    return parsed;
}

bool metadataEqual(const ImagePath& a, const ImagePath& b) { return base::canonicallyEqual(a.path(), b.path()); }

bool operator==(const ImagePath& a, const ImagePath& b) { return metadataEqual(a, b); }

// Must hash the same canonical form that metadataEqual() compares, or equal paths could get
// different hashes; std::hash below follows the same rule.
void metadataHashInto(std::size_t& seed, const ImagePath& value) {
    metadata_detail::feed(seed, base::canonicalHash(value.path()));
}

void metadataRead(const base::JsonReader& in, ImagePath& out) {
    out = ImagePath(metadata_detail::readValue<std::string>(in));
}

void metadataWrite(base::JsonWriter& out, const ImagePath& value) { out.writeString(value.path()); }

}  // namespace pellora::core

std::size_t std::hash<pellora::core::ImagePath>::operator()(const pellora::core::ImagePath& path) const {
    return pellora::base::canonicalHash(path.path());
}
