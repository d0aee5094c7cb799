#pragma once
// The settings window's rules as pure functions: its panes and the pane a tag names, the address
// rules of the indexer sheets, the texts of an indexer row, the download limit and the folder as
// shown. Any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "base/Url.hpp"
#include "core/records/Indexer.hpp"

namespace pellora::app {

// One pane of the settings window: its title, symbol and the tag stored in "settings.tab".
struct SettingsTab {
    QString title;
    QString systemImage;
    QString tag;

    friend bool operator==(const SettingsTab&, const SettingsTab&) = default;
};
const std::vector<SettingsTab>& settingsTabs();
// The pane a stored tag names; any other text shows General (0).
int settingsTabIndex(const QString& tag);

// The address rule of the indexer-manager sheets and the challenge solver: trimmed of spaces and
// tabs (not line breaks), parsed, an http or https scheme in any case, a host that is not empty,
// no query, fragment or user information.
std::optional<base::Url> validatedServiceURL(std::string_view text);
// A Torznab feed address: the same, but a query and a fragment are allowed (and user information
// is moved into the secret store when the row is written).
std::optional<base::Url> validatedTorznabURL(std::string_view text);
// The optional challenge solver of a Torznab row: none for a blank field, else the service rule.
struct SolverAddress {
    bool valid = true;
    std::optional<base::Url> url;

    friend bool operator==(const SolverAddress&, const SolverAddress&) = default;
};
SolverAddress validatedSolverAddress(std::string_view text);

// Blank after trimming spaces and tabs, or spaces, tabs and line breaks.
bool blankSpacesAndTabs(std::string_view text);
bool blankWithNewlines(std::string_view text);

// When the address carries an API key of its own that differs from the typed one, the sentence
// that says which is kept; none otherwise.
std::optional<QString> addressKeyNote(std::string_view address, std::string_view typedKey);
// The key a new Torznab row stores: the typed one, or the address's own when nothing is typed.
std::string keptAPIKey(std::string_view address, const std::string& typedKey);

// Which test and which sheet a row's implementation gets.
enum class IndexerKind { builtInProvider, prowlarr, jackett, torlock, torznab };
IndexerKind indexerKind(std::string_view implementation);
QString kindLabel(std::string_view implementation);
QString endpointLabel(const core::Indexer& row);
std::optional<QString> statusNote(const core::Indexer& row);

// "Unlimited" at exactly 0, else the whole megabytes per second.
QString downloadLimitText(double megabytesPerSecond);
// The path with the home folder written "~".
QString abbreviatedPath(const std::filesystem::path& path, const std::filesystem::path& home);
// "Unknown" without a value, else the byte count in the file style ("Zero KB" for none).
QString freeSpaceText(std::optional<std::int64_t> bytes);

}  // namespace pellora::app
