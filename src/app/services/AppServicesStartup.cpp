// Start-up, the two refresh operations, the one-time move of old keys and the bounded shutdown.
#include <chrono>
#include <exception>
#include <semaphore>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "app/display/FailureText.hpp"
#include "app/services/AppServices.hpp"
#include "base/Preferences.hpp"
#include "base/SecretRedactor.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Offload.hpp"
#include "core/indexers/DefaultIndexerProviders.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/KeychainSecretMigration.hpp"
#include "core/records/KeychainSecretStore.hpp"
#include "core/records/SqlIndexerRepository.hpp"
#include "core/records/SqlTorrentRepository.hpp"
#include "core/search/IndexerSearchCoordinator.hpp"
#include "engine/automation/ReleaseAutomation.hpp"
#include "engine/demo/DemoLibrary.hpp"
#include "engine/demo/DemoSwarm.hpp"
#include "engine/downloads/DownloadManager.hpp"
#include "torrent/TorrentSession.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"

namespace fs = std::filesystem;

namespace pellora::app {

namespace {

// The clip the application ships for demo mode, when it is installed beside the executable.
std::optional<fs::path> bundledDemoClip() {
    if (!QCoreApplication::instance()) return std::nullopt;
    const QFileInfo clip(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("demo-clip.mp4")));
    if (!clip.isFile()) return std::nullopt;
    return fs::path(ui::utf8(clip.absoluteFilePath()));
}

const QString kFailureSymbol = QStringLiteral("exclamationmark.triangle");

}  // namespace

asio::awaitable<void> AppServices::fillLibrary() {
    const auto self = shared_from_this();
    if (!m_libraryFill.valid()) m_libraryFill = base::SharedTask<void>(ui::mainExecutor(), fillLibraryOnce());
    const base::SharedTask<void>::Waiter filled = m_libraryFill.waiter();
    co_await filled.value();
}

asio::awaitable<void> AppServices::fillLibraryOnce() {
    const auto self = shared_from_this();
    // The database opens and migrates on its own thread; everything after needs it.
    try {
        co_await m_database->opened();
    } catch (...) {
        m_databaseFailure = std::current_exception();
        co_return;
    }
    // The demo's titles go in before its swarm starts, so the library shows them meanwhile.
    if (m_isDemo && !m_demoSwarm) {
        try {
            co_await engine::DemoLibrary::installTitles(*m_database);
        } catch (...) {
            m_demoTitlesFailure = std::current_exception();
        }
    }
}

asio::awaitable<void> AppServices::startDemoContent() {
    const auto self = shared_from_this();
    if (!m_demoContent.valid()) m_demoContent = base::SharedTask<void>(ui::mainExecutor(), startDemoContentOnce());
    const base::SharedTask<void>::Waiter started = m_demoContent.waiter();
    co_await started.value();
}

asio::awaitable<void> AppServices::startDemoContentOnce() {
    const auto self = shared_from_this();
    co_await fillLibrary();
    if (m_databaseFailure) co_return;
    if (m_demoTitlesFailure) {
        // Told once; a later start-up writes the titles again with the rest of the content.
        announce(
            ui::localized("Couldn't start the demo content"),
            shownFailureSentence(std::exchange(m_demoTitlesFailure, nullptr), ui::localized("Something went wrong.")),
            kFailureSymbol);
    } else if (!m_demoSwarm) {
        auto options = engine::DemoSwarm::Options::forApplication(*base::Preferences::standard(), bundledDemoClip());
        if (m_seams.demoOptions) m_seams.demoOptions(options);
        std::shared_ptr<engine::DemoSwarm> swarm;
        std::exception_ptr failure;
        try {
            const fs::path directory = demoFolder() / "swarm";
            const asio::any_io_executor executor = m_pool->get_executor();
            engine::DemoSwarm::Installation installation =
                co_await engine::DemoSwarm::startInstalled(executor, directory, options, *m_database, *m_secrets);
            swarm = std::move(installation.swarm);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            announce(ui::localized("Couldn't start the demo content"),
                     shownFailureSentence(failure, ui::localized("Something went wrong.")), kFailureSymbol);
        } else {
            m_demoSwarm = std::move(swarm);
            bumpLibraryRevision();
            // Its indexer is searched by whoever waited for it, before `start` goes on.
            co_await refreshIndexers();
        }
    }
}

asio::awaitable<void> AppServices::start() {
    const auto self = shared_from_this();

    co_await fillLibrary();
    if (m_databaseFailure) {
        announce(ui::localized("Couldn't open your library"),
                 shownFailureSentence(m_databaseFailure, ui::localized("Something went wrong.")), kFailureSymbol);
        co_return;
    }

    if (m_isDemo) {
        co_await startDemoContent();
    } else {
        std::exception_ptr failure;
        try {
            co_await core::DefaultIndexerProviderSeeder::installIfNeeded(*m_indexerRecords,
                                                                         *base::Preferences::standard());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            announce(ui::localized("Couldn't install default providers"),
                     shownFailureSentence(failure, ui::localized("Something went wrong.")), kFailureSymbol);
    }

    try {
        co_await m_indexerRecords->moveOutStoredCredentials();
    } catch (...) {
        // The rows stay as they were and are moved out at their next save.
    }
    co_await refreshIndexers();
    co_await migrateLegacySecrets();

    std::optional<std::vector<core::Torrent>> managed;
    try {
        managed = co_await m_torrents->managedDownloads();
    } catch (...) {
    }
    if (managed && !managed->empty()) {
        try {
            co_await downloadManager();
        } catch (...) {
        }
    }

    co_await refreshReadiness();

    try {
        TargetsProvider targets = automationTargetsProvider();
        co_await startAutomationIfNeeded(std::move(targets));
    } catch (...) {
    }
}

asio::awaitable<void> AppServices::refreshIndexers() {
    const auto self = shared_from_this();
    std::vector<core::Indexer> rows;
    try {
        rows = co_await m_indexerRecords->all();
    } catch (...) {
        rows.clear();
    }
    std::vector<core::IndexerDefinition> definitions;
    int enabled = 0;
    for (const core::Indexer& row : rows) {
        if (row.enabled) ++enabled;
        if (auto definition = row.definition()) definitions.push_back(std::move(*definition));
    }
    co_await m_engineHost->coordinator()->setIndexers(std::move(definitions));
    setIndexerCount(enabled);
}

asio::awaitable<void> AppServices::refreshReadiness() {
    const auto self = shared_from_this();
    co_await refreshIndexers();

    bool hasKey = m_usesTMDBFixtures;
    if (!hasKey) {
        try {
            hasKey = m_secrets->get(core::kMetadataCredentialAccount).has_value();
        } catch (...) {
            hasKey = false;
        }
    }
    setHasMetadataKey(hasKey);
}

asio::awaitable<void> AppServices::migrateLegacySecrets() {
    if (!m_ownedSecrets) co_return;
    const auto self = shared_from_this();
    std::vector<core::Indexer> rows;
    try {
        rows = co_await m_indexerRecords->all();
    } catch (...) {
        rows.clear();
    }
    std::vector<std::string> accounts{core::kMetadataCredentialAccount};
    for (const core::Indexer& row : rows) {
        if (row.credentialRef) accounts.push_back(*row.credentialRef);
    }

    std::shared_ptr<core::SecretStore> legacy = m_seams.legacySecrets;
    if (!legacy) legacy = std::make_shared<core::KeychainSecretStore>(core::KeychainSecretStore::defaultService);
    // The Secret Service is reached over D-Bus, and the secrets file is rewritten: both block.
    const auto destination = m_ownedSecrets;
    const asio::any_io_executor executor = m_pool->get_executor();
    const bool alreadyRun = base::Preferences::standard()->value(base::SettingKeys::keychainSecretsMigrated);
    struct Migration {
        core::KeychainSecretMigration::Outcome outcome;
        bool markComplete = false;
    };
    auto migrate = [accounts = std::move(accounts), destination, legacy, alreadyRun] {
        Migration migration;
        migration.outcome = core::KeychainSecretMigration::migrateIfNeeded(
            accounts, *destination, [alreadyRun] { return alreadyRun; },
            [&migration] { migration.markComplete = true; }, *legacy);
        return migration;
    };
    const Migration migration = co_await base::runOffloaded(executor, std::move(migrate));
    // Preference observers expect the main thread.
    if (migration.markComplete) {
        try {
            base::Preferences::standard()->set(base::SettingKeys::keychainSecretsMigrated, true);
        } catch (...) {
            // The value holds for this run even when the file can't be written.
        }
    }
    const core::KeychainSecretMigration::Outcome& outcome = migration.outcome;
    if (outcome.kind == core::KeychainSecretMigration::Outcome::Kind::unreadable) {
        announce(ui::localized("Couldn't import your old keys"),
                 ui::localized("%1 Re-enter them in Settings.")
                     .arg(ui::qtext(base::SecretRedactor::redactQueryValues(outcome.message))),
                 QStringLiteral("key.slash"));
    }
}

void AppServices::shutdownOnTerminate() {
    if (m_shutDown) return;
    m_shutDown = true;

    auto done = std::make_shared<std::binary_semaphore>(0);
    // Runs on the service pool and calls each service on its own executor: the main thread is
    // blocked meanwhile, so nothing here may need it.
    auto sequence = [](std::shared_ptr<engine::EngineHost> host, std::shared_ptr<engine::DemoSwarm> swarm,
                       std::shared_ptr<std::binary_semaphore> done) -> asio::awaitable<void> {
        try {
            co_await host->shutdown();
        } catch (...) {
        }
        try {
            if (swarm) co_await swarm->stop();
        } catch (...) {
        }
        done->release();
    };
    asio::co_spawn(m_pool->get_executor(), sequence(m_engineHost, m_demoSwarm, done), asio::detached);
    const auto limit = std::chrono::duration<double>(kShutdownSeconds);
    if (!done->try_acquire_for(std::chrono::duration_cast<std::chrono::milliseconds>(limit))) {
        m_abandonedShutdown = true;
    }
}

}  // namespace pellora::app
