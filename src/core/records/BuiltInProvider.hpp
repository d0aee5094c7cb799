#pragma once
// The six public torrent sites that can be searched directly, without indexer software. An indexer
// record whose implementation is a provider's id is searched through that provider.

#include <array>
#include <optional>
#include <string_view>

#include "base/Url.hpp"

namespace pellora::core {

enum class BuiltInProvider { eztv, limeTorrents, solidTorrents, pirateBay, torrentProject, torrentsCSV };

inline constexpr std::array<BuiltInProvider, 6> allBuiltInProviders = {
    BuiltInProvider::eztv,      BuiltInProvider::limeTorrents,   BuiltInProvider::solidTorrents,
    BuiltInProvider::pirateBay, BuiltInProvider::torrentProject, BuiltInProvider::torrentsCSV};

// The identifier stored as the indexer record's implementation ("thepiratebay" …).
std::string_view id(BuiltInProvider provider) noexcept;
// The provider whose id is exactly this text (case-sensitive, not trimmed).
std::optional<BuiltInProvider> builtInProvider(std::string_view id) noexcept;
// The display name ("The Pirate Bay", "torrents-csv" …).
std::string_view name(BuiltInProvider provider) noexcept;
// The default base address: an HTTPS origin without a path.
base::Url defaultURL(BuiltInProvider provider);
bool enabledByDefault(BuiltInProvider provider) noexcept;
std::optional<std::string_view> defaultDisabledMessage(BuiltInProvider provider) noexcept;

}  // namespace pellora::core

template <>
struct std::hash<pellora::core::BuiltInProvider> {
    std::size_t operator()(pellora::core::BuiltInProvider provider) const noexcept {
        return std::hash<std::string_view>{}(pellora::core::id(provider));
    }
};
