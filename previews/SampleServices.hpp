#pragma once
// The service container of the pictures: it answers the catalogue operations with the catalogue it
// is given, keeps an empty library in a database in memory, and plays, marks and starts nothing, so
// the screens draw as they do beside a real container. Main thread.

#include <memory>
#include <utility>

#include "app/model/AppModelServices.hpp"
#include "core/library/SqlLibraryRepository.hpp"
#include "core/library/SqlWatchStateRepository.hpp"
#include "core/records/AppDatabase.hpp"

namespace pellora::previews {

class SampleServices final : public app::AppModelServices {
public:
    explicit SampleServices(std::shared_ptr<app::CatalogueServices> catalogue) : m_catalogue(std::move(catalogue)) {}

    void setAnnounce(Announce /*announce*/) override {}
    void setLibraryDidChange(std::function<void()> /*libraryDidChange*/) override {}
    asio::awaitable<void> start() override { co_return; }
    asio::awaitable<void> play(app::PlayTarget /*target*/) override { co_return; }
    asio::awaitable<void> setWatched(base::Uuid /*titleId*/, bool /*watched*/) override { co_return; }
    void noteLibraryChanged() override {}
    core::LibraryRepository& library() override { return m_library; }
    core::WatchStateRepository& watchStates() override { return m_watchStates; }
    std::shared_ptr<app::CatalogueServices> catalogue() override { return m_catalogue; }

private:
    std::shared_ptr<app::CatalogueServices> m_catalogue;
    core::AppDatabase m_database = core::AppDatabase::inMemory();
    core::SqlLibraryRepository m_library{m_database};
    core::SqlWatchStateRepository m_watchStates{m_database};
};

}  // namespace pellora::previews
