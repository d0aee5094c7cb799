/*
 * Keeps the fixed facts about each built-in provider in one table and answers every lookup from
 * it, except the disabled message, which is chosen in code. The enum value is the table index, and
 * the reverse lookup from text scans the enum list.
 */
#include "core/records/BuiltInProvider.hpp"

#include <string>

namespace pellora::core {

namespace {

struct ProviderFacts {
    std::string_view id;
    std::string_view name;
    // Configuration values: the public address each site answers on.
    std::string_view defaultURL;
    bool enabledByDefault;
};

// Rows must stay in the order of the BuiltInProvider enum, since facts() indexes by its value:
// pirateBay is 3 and so reads the fourth row. Reordering one side alone would mix up providers
// silently.
constexpr std::array<ProviderFacts, 6> kFacts = {{
    {"eztv", "EZTV", "https://eztvx.to", true},
    {"limetorrents", "LimeTorrents", "https://www.limetorrents.lol", true},
    {"solidtorrents", "Solid Torrents", "https://solidtorrents.to", true},
    {"thepiratebay", "The Pirate Bay", "https://apibay.org", true},
    {"torrentproject", "TorrentProject", "https://torrentproject.cc", false},
    {"torrentscsv", "torrents-csv", "https://torrents-csv.com", true},
}};

const ProviderFacts& facts(BuiltInProvider provider) noexcept { return kFacts[static_cast<std::size_t>(provider)]; }

}  // namespace

std::string_view id(BuiltInProvider provider) noexcept { return facts(provider).id; }

std::optional<BuiltInProvider> builtInProvider(std::string_view text) noexcept {
    for (auto provider : allBuiltInProviders) {
        if (id(provider) == text) return provider;
    }
    return std::nullopt;
}

std::string_view name(BuiltInProvider provider) noexcept { return facts(provider).name; }

// The parse result is dereferenced unchecked, so every defaultURL in the table must be parsable.
base::Url defaultURL(BuiltInProvider provider) { return *base::Url::parse(facts(provider).defaultURL); }

bool enabledByDefault(BuiltInProvider provider) noexcept { return facts(provider).enabledByDefault; }

std::optional<std::string_view> defaultDisabledMessage(BuiltInProvider provider) noexcept {
    if (provider == BuiltInProvider::torrentProject) {
        return "This provider's search endpoint did not return torrent results during setup.";
    }
    return std::nullopt;
}

}  // namespace pellora::core
