#pragma once
// A library data source for tests: hands out progress streams whose producer ends the test
// controls, and counts how many streams were made and how many have ended.

#include <memory>
#include <vector>

#include "ui/models/LibraryDataSource.hpp"

namespace pellora::test {

class FakeLibrary final : public ui::LibraryDataSource {
public:
    struct Streams {
        std::vector<base::AsyncQueue<ui::ProgressBatch>::Producer> producers;
        int terminated = 0;
    };

    asio::awaitable<std::vector<ui::ShelfModel>> homeShelves() override { co_return std::vector<ui::ShelfModel>{}; }
    asio::awaitable<std::vector<ui::PosterItem>> library() override { co_return std::vector<ui::PosterItem>{}; }
    asio::awaitable<std::optional<ui::TitleDetail>> detail(QString) override { co_return std::nullopt; }
    asio::awaitable<std::vector<ui::ActivityItem>> activity() override { co_return std::vector<ui::ActivityItem>{}; }

    base::AsyncQueue<ui::ProgressBatch> progressUpdates() override {
        auto [queue, producer] = base::AsyncQueue<ui::ProgressBatch>::create();
        producer.onTermination([streams = m_streams](base::Termination) { ++streams->terminated; });
        m_streams->producers.push_back(producer);
        return std::move(queue);
    }

    int made() const { return static_cast<int>(m_streams->producers.size()); }
    int terminated() const { return m_streams->terminated; }
    int open() const { return made() - terminated(); }
    void push(ui::ProgressBatch batch) { m_streams->producers.back().push(std::move(batch)); }

private:
    std::shared_ptr<Streams> m_streams = std::make_shared<Streams>();
};

}  // namespace pellora::test
