#pragma once
// The metadata transport of fixture mode: every request is answered from the JSON documents under
// "Resources/TMDB" of the application's resources, chosen by the request's path, with every image
// path blanked (unless the image service has been moved off TMDB's own address, so artwork too
// comes from where the user pointed it), searches narrowed to the results whose names hold the query and a details
// document standing in for every title of the listings. Nothing is sent anywhere. A plain value; `send` may be awaited
// from any executor and never throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metadata/MetadataTransport.hpp"

namespace pellora::app {

class FixtureMetadataTransport final : public core::MetadataTransport {
public:
    // Over the fixtures of the application's resources.
    FixtureMetadataTransport();
    // Over the fixtures in `folder` (tests).
    explicit FixtureMetadataTransport(std::filesystem::path folder);

    asio::awaitable<core::MetadataHTTPResponse> send(core::MetadataHTTPRequest request) override;

    // The answer `send` gives, computed on the calling thread.
    core::MetadataHTTPResponse answer(const core::MetadataHTTPRequest& request) const;

    // The fixture that answers a path, by its components without "/".
    static std::string fixtureName(const std::vector<std::string>& components);
    // Every "poster_path", "backdrop_path", "profile_path", "still_path" and "logo_path" at any
    // depth set to null; bytes that are not a JSON object or array come back unchanged.
    static std::string blankImagePaths(const std::string& bytes);
    // The "results" of a list document narrowed to those whose title or name holds `query`
    // (case and diacritics ignored), with the totals set to match; a blank query or a document of
    // another shape comes back unchanged.
    static std::string filterSearch(const std::string& bytes, std::optional<std::string_view> query);
    // A movie's or series' details document made to answer for another id of the listings: its
    // "id" set to `id`, its name, overview and date taken from the listing entry of that id (when
    // `listing` has one), and its outside ids cleared, so each catalogue title is a title of its own.
    // The document itself, or bytes of another shape, come back unchanged.
    static std::string detailsFor(const std::string& bytes, std::int64_t id, const std::string& listing);

private:
    std::optional<std::filesystem::path> m_folder;
    bool m_blanksImages = true;
};

}  // namespace pellora::app
