#pragma once
// The image service's base address and the size names it offers, and the configuration in force
// for the whole process: the built-in default, or the default with another base address when one
// has been set. `current()` and `setOverride()` may be called from any thread.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/metadata/MetadataFields.hpp"

namespace pellora::core {

// The default base address of the image service (its path "/t/p/" is fixed).
inline constexpr std::string_view kDefaultImageBaseURL = "https://image.tmdb.org/t/p/";

class ImageConfiguration {
public:
    std::string baseURL;
    std::vector<std::string> posterSizes;
    std::vector<std::string> backdropSizes;
    std::vector<std::string> profileSizes;
    std::vector<std::string> stillSizes;
    std::vector<std::string> logoSizes;

    static constexpr MetadataCapabilities kMetadataCapabilities{.json = true, .hash = false};
    static constexpr auto metadataFields() {
        return std::tuple{field("baseURL", &ImageConfiguration::baseURL),
                          field("posterSizes", &ImageConfiguration::posterSizes),
                          field("backdropSizes", &ImageConfiguration::backdropSizes),
                          field("profileSizes", &ImageConfiguration::profileSizes),
                          field("stillSizes", &ImageConfiguration::stillSizes),
                          field("logoSizes", &ImageConfiguration::logoSizes)};
    }

    // The configuration built into the system.
    static ImageConfiguration defaultConfiguration();
    // The override when one is set, else the default.
    static ImageConfiguration current();
    // With a text: the default with that base address, as given; with none: back to the default.
    static void setOverride(std::optional<std::string> baseURL);
};

}  // namespace pellora::core
