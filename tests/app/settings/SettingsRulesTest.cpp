// The settings window's pure rules as tables: the address rules of the indexer sheets, the texts
// of an indexer row, the pane a tag names, the limit and the folder as shown.
#include <gtest/gtest.h>

#include "app/settings/SettingsRules.hpp"

using namespace pellora;
using app::validatedServiceURL;
using app::validatedTorznabURL;

namespace {

core::Indexer rowOf(std::string implementation, std::string address, bool enabled = true) {
    core::Indexer row = core::Indexer::torznab("Row", *base::Url::parse("http://127.0.0.1:9/api"), 25, 1, std::nullopt,
                                               base::Uuid::random());
    row.implementation = std::move(implementation);
    row.baseURL = std::move(address);
    row.enabled = enabled;
    return row;
}

}  // namespace

TEST(SettingsAddresses, OneTableForTheServiceTheTorznabAndTheSolverRules) {
    struct Case {
        const char* text;
        bool service;  // Prowlarr and the remote connection
        bool torznab;
        bool solver;  // a non-blank challenge-solver field
    };
    const Case cases[] = {
        {"http://127.0.0.1:9696", true, true, true},
        {"HTTP://127.0.0.1:9696", true, true, true},
        {"Https://host.example/prowlarr", true, true, true},
        {" \t http://127.0.0.1:9696 \t ", true, true, true},
        {"http://127.0.0.1:9696\n", false, false, false},
        {"http://127.0.0.1:9117/api?apikey=abc", false, true, false},
        {"http://127.0.0.1:9117/api#part", false, true, false},
        {"http://user:secret@127.0.0.1:9696", false, true, true},
        {"http:///api", false, false, false},
        {"http://", false, false, false},
        {"localhost:8191", false, false, false},
        {"ftp://127.0.0.1", false, false, false},
        {"127.0.0.1:9696", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validatedServiceURL(c.text).has_value(), c.service) << c.text;
        EXPECT_EQ(validatedTorznabURL(c.text).has_value(), c.torznab) << c.text;
        if (*c.text != '\0') {
            EXPECT_EQ(app::validatedSolverAddress(c.text).valid, c.solver) << c.text;
        }
    }
    EXPECT_EQ(validatedServiceURL(" http://127.0.0.1:9696/ ")->toString(), "http://127.0.0.1:9696/");
    EXPECT_EQ(app::validatedSolverAddress(" \t "), (app::SolverAddress{true, std::nullopt}));
}

TEST(SettingsAddresses, ADifferentKeyInTheAddressIsNamedAndTheTypedOneKept) {
    const char* address = "http://127.0.0.1:9117/api?apikey=fromurl";
    EXPECT_TRUE(app::addressKeyNote(address, "typed"));
    EXPECT_FALSE(app::addressKeyNote(address, "fromurl"));
    EXPECT_FALSE(app::addressKeyNote(address, ""));
    EXPECT_FALSE(app::addressKeyNote("http://127.0.0.1:9117/api", "typed"));
    EXPECT_EQ(app::keptAPIKey(address, "typed"), "typed");
    EXPECT_EQ(app::keptAPIKey(address, ""), "fromurl");
}

TEST(SettingsIndexerRows, KindEndpointAndNoteByImplementation) {
    struct Case {
        const char* implementation;
        const char* address;
        bool enabled;
        const char* kind;
        const char* endpoint;
        const char* note;  // "" for none
    };
    const Case cases[] = {
        {"eztv", "https://eztvx.to/api", true, "Built-in provider", "eztvx.to", ""},
        {"torrentproject", "https://torrentproject.cc", false, "Built-in provider", "torrentproject.cc",
         "This provider's search endpoint did not return torrent results during setup."},
        {"thepiratebay", "https://apibay.org", false, "Built-in provider", "apibay.org", ""},
        {"prowlarr", "http://127.0.0.1:9696/prowlarr", false, "Prowlarr", "127.0.0.1/prowlarr",
         "Configure the local service and API key to enable searches."},
        {"jackett", "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/api", false, "Jackett · Torznab",
         "127.0.0.1", "Configure the local service and API key to enable searches."},
        {"jackett", "http://127.0.0.1:9117/api", true, "Jackett · Torznab", "127.0.0.1", ""},
        {"torlock", "https://www.torlock.com/rss", false, "TorLock · Torznab", "www.torlock.com", ""},
        {"torznab", "not an address", true, "Torznab", "not an address", ""},
        {"Prowlarr", "http://[::1]:9696", true, "Torznab", "::1", ""},
    };
    for (const Case& c : cases) {
        const core::Indexer row = rowOf(c.implementation, c.address, c.enabled);
        EXPECT_EQ(app::kindLabel(row.implementation).toStdString(), c.kind) << c.implementation;
        EXPECT_EQ(app::endpointLabel(row).toStdString(), c.endpoint) << c.address;
        EXPECT_EQ(app::statusNote(row).value_or(QString()).toStdString(), c.note) << c.implementation;
    }
}

TEST(SettingsTexts, PanesLimitsAndFolders) {
    EXPECT_EQ(app::settingsTabIndex("general"), 0);
    EXPECT_EQ(app::settingsTabIndex("metadata"), 2);
    EXPECT_EQ(app::settingsTabIndex("subtitles"), 7);
    EXPECT_EQ(app::settingsTabIndex("Metadata"), 0);
    EXPECT_EQ(app::settingsTabIndex("nowhere"), 0);

    EXPECT_EQ(app::downloadLimitText(0), "Unlimited");
    EXPECT_EQ(app::downloadLimitText(100), "100 MB/s");
    EXPECT_EQ(app::downloadLimitText(0.4), "0 MB/s");
    EXPECT_EQ(app::downloadLimitText(42.9), "42 MB/s");

    EXPECT_EQ(app::abbreviatedPath("/home/ann/Videos/Pellora", "/home/ann"), "~/Videos/Pellora");
    EXPECT_EQ(app::abbreviatedPath("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(app::abbreviatedPath("/home/anna/Videos", "/home/ann"), "/home/anna/Videos");
    EXPECT_EQ(app::abbreviatedPath("/srv/media", "/home/ann"), "/srv/media");

    EXPECT_EQ(app::freeSpaceText(std::nullopt), "Unknown");
    EXPECT_EQ(app::freeSpaceText(0), "Zero KB");
    EXPECT_EQ(app::freeSpaceText(1'500'000), "1.5 MB");
}
