/*
 * Holds the rules behind the settings window: its tab list, the checks on typed addresses and
 * keys, and the texts shown for indexers, limits, paths and free space. The address checks share
 * webAddress and differ in what they allow on top of it. The key rules parse the address with the
 * Torznab check first, then look for a key inside it. The indexer texts start from the stored
 * implementation name, which indexerKind sorts into a kind.
 */
#include "app/settings/SettingsRules.hpp"

#include <cmath>
#include <cstdio>

#include "base/text/Text.hpp"
#include "core/records/BuiltInProvider.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

std::optional<base::Url> webAddress(std::string_view typed, bool allowQueryAndFragment) {
    const std::string_view trimmed = base::trimSpacesAndTabs(typed);
    std::optional<base::Url> url = base::Url::parse(trimmed);
    if (!url || !url->scheme) return std::nullopt;
    const std::string scheme = url->lowercaseScheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (!url->host || url->host->empty()) return std::nullopt;
    if (!allowQueryAndFragment && (url->query || url->fragment)) return std::nullopt;
    return url;
}

}  // namespace

const std::vector<SettingsTab>& settingsTabs() {
    // Built on the first call and kept, so the titles stay in the language of that moment. The
    // order matters: settingsTabIndex returns positions in this list.
    static const std::vector<SettingsTab> tabs{
        {ui::localized("General"), QStringLiteral("gearshape"), QStringLiteral("general")},
        {ui::localized("Library"), QStringLiteral("books.vertical"), QStringLiteral("library")},
        {ui::localized("Metadata"), QStringLiteral("film.stack"), QStringLiteral("metadata")},
        {ui::localized("Indexers"), QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("indexers")},
        {ui::localized("Downloads"), QStringLiteral("arrow.down.circle"), QStringLiteral("downloads")},
        {ui::localized("Streaming"), QStringLiteral("bolt.horizontal.circle"), QStringLiteral("streaming")},
        {ui::localized("Playback"), QStringLiteral("play.rectangle"), QStringLiteral("playback")},
        {ui::localized("Subtitles"), QStringLiteral("captions.bubble"), QStringLiteral("subtitles")},
    };
    return tabs;
}

int settingsTabIndex(const QString& tag) {
    const auto& tabs = settingsTabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].tag == tag) return static_cast<int>(i);
    }
    // An unknown tag opens the first tab, General.
    return 0;
}

std::optional<base::Url> validatedServiceURL(std::string_view text) {
    std::optional<base::Url> url = webAddress(text, false);
    if (url && url->userInfo) return std::nullopt;
    return url;
}

std::optional<base::Url> validatedTorznabURL(std::string_view text) { return webAddress(text, true); }

SolverAddress validatedSolverAddress(std::string_view text) {
    // A blank field is valid and means no solver; the first value tells that apart from an address
    // that failed the check, which also yields none.
    if (base::trimSpacesAndTabs(text).empty()) return {true, std::nullopt};
    std::optional<base::Url> url = webAddress(text, false);
    return {url.has_value(), std::move(url)};
}

bool blankSpacesAndTabs(std::string_view text) { return base::trimSpacesAndTabs(text).empty(); }

bool blankWithNewlines(std::string_view text) { return base::trimWhitespaceAndNewlines(text).empty(); }

std::optional<QString> addressKeyNote(std::string_view address, std::string_view typedKey) {
    const std::optional<base::Url> url = validatedTorznabURL(address);
    if (!url) return std::nullopt;
    const auto own = core::IndexerQuerySecrets::split(url->toString()).apiKey;
    // A note is due only when both keys exist and differ, since with an empty field keptAPIKey
    // takes the key from the address.
    if (!own || typedKey.empty() || *own == typedKey) return std::nullopt;
    return ui::localized(
        "The Torznab URL holds a different API key. Pellora keeps the key typed in the API key field.");
}

std::string keptAPIKey(std::string_view address, const std::string& typedKey) {
    // A typed key wins over one in the address. Past this line `typedKey` is empty, so the later
    // returns of it mean no key was found.
    if (!typedKey.empty()) return typedKey;
    const std::optional<base::Url> url = validatedTorznabURL(address);
    if (!url) return typedKey;
    return core::IndexerQuerySecrets::split(url->toString()).apiKey.value_or(typedKey);
}

IndexerKind indexerKind(std::string_view implementation) {
    // Built-in providers are looked up before the fixed names, and a name that matches nothing is
    // treated as plain Torznab.
    if (core::builtInProvider(implementation)) return IndexerKind::builtInProvider;
    if (implementation == "prowlarr") return IndexerKind::prowlarr;
    if (implementation == "jackett") return IndexerKind::jackett;
    if (implementation == "torlock") return IndexerKind::torlock;
    return IndexerKind::torznab;
}

QString kindLabel(std::string_view implementation) {
    switch (indexerKind(implementation)) {
        case IndexerKind::builtInProvider:
            return ui::localized("Built-in provider");
        case IndexerKind::prowlarr:
            return ui::localized("Prowlarr");
        case IndexerKind::jackett:
            return ui::localized("Jackett · Torznab");
        case IndexerKind::torlock:
            return ui::localized("TorLock · Torznab");
        case IndexerKind::torznab:
            break;
    }
    return ui::localized("Torznab");
}

QString endpointLabel(const core::Indexer& row) {
    const QString stored = ui::qtext(row.baseURL);
    const std::optional<base::Url> url = base::Url::parse(row.baseURL);
    if (!url) return stored;
    const std::optional<std::string> host = url->decodedHost();
    if (!host || host->empty()) return stored;
    if (row.implementation == "prowlarr") return ui::qtext(*host + url->decodedPath());
    return ui::qtext(*host);
}

std::optional<QString> statusNote(const core::Indexer& row) {
    if (row.enabled) return std::nullopt;
    const IndexerKind kind = indexerKind(row.implementation);
    if (kind == IndexerKind::prowlarr || kind == IndexerKind::jackett)
        return ui::localized("Configure the local service and API key to enable searches.");
    if (row.implementation == "torrentproject")
        return ui::localized("This provider's search endpoint did not return torrent results during setup.");
    return std::nullopt;
}

QString downloadLimitText(double megabytesPerSecond) {
    // Only an exact 0 means no limit. Other values lose their fraction instead of being rounded,
    // so 2.9 reads "2 MB/s".
    if (megabytesPerSecond == 0) return ui::localized("Unlimited");
    char whole[32];
    std::snprintf(whole, sizeof whole, "%lld", static_cast<long long>(std::trunc(megabytesPerSecond)));
    return ui::localized("%1 MB/s").arg(QString::fromLatin1(whole));
}

QString abbreviatedPath(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path base = home.lexically_normal();
    // A home of "/" is left out, as every absolute path would otherwise be shortened to "~/...".
    if (!base.empty() && base != base.root_path()) {
        const std::filesystem::path relative = normal.lexically_relative(base);
        // Compares whole path components without touching the disk. With home /home/ann,
        // /home/ann/Movies becomes "~/Movies", while /home/annex gives "../annex" and is shown in
        // full. An empty result means the two paths cannot be related.
        if (!relative.empty() && *relative.begin() != "..") {
            if (relative == ".") return QStringLiteral("~");
            return QStringLiteral("~/") + ui::qtext(relative.string());
        }
    }
    return ui::qtext(normal.string());
}

QString freeSpaceText(std::optional<std::int64_t> bytes) {
    if (!bytes) return ui::localized("Unknown");
    // Zero is a known amount and gets its own text, apart from the missing value above.
    if (*bytes == 0) return ui::localized("Zero KB");
    return ui::formatters::byteCount(*bytes);
}

}  // namespace pellora::app
