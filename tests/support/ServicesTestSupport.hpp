#pragma once
// What the service-container tests share: a sandbox of temporary XDG folders with fresh
// preferences, and a way to run a main-thread coroutine to its end from a test's body.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>

#include <asio/co_spawn.hpp>

#include "base/Preferences.hpp"
#include "base/XdgFolders.hpp"
#include "support/TempDir.hpp"
#include "ui/MainExecutor.hpp"

namespace pellora::test {

// Points every XDG folder and the standard preferences into a temporary folder for the test's life.
class ServicesSandbox {
public:
    ServicesSandbox() {
        base::overrideXdgFolders(base::XdgFolders::under(m_root.path()));
        base::Preferences::setStandard(std::make_shared<base::Preferences>(m_root / "preferences.json"));
    }
    ~ServicesSandbox() {
        base::Preferences::setStandard(nullptr);
        base::overrideXdgFolders(std::nullopt);
    }
    ServicesSandbox(const ServicesSandbox&) = delete;
    ServicesSandbox& operator=(const ServicesSandbox&) = delete;

    const std::filesystem::path& root() const noexcept { return m_root.path(); }
    base::XdgFolders folders() const { return base::currentXdgFolders(); }
    base::Preferences& preferences() const { return *base::Preferences::standard(); }

private:
    pellora::test::TempDir m_root;
};

// Runs `work` on the main executor, turning the event loop until it ends; returns its value or
// rethrows its failure. Throws when it has not ended within `limit`.
template <class T>
T runOnMain(asio::awaitable<T> work, std::chrono::seconds limit = std::chrono::seconds(120)) {
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    asio::co_spawn(ui::mainExecutor(), std::move(work), [&](std::exception_ptr error, T result) {
        failure = error;
        if (!error) value.emplace(std::move(result));
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the main-thread work timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
}

inline void runOnMain(asio::awaitable<void> work, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto wrapped = [](asio::awaitable<void> inner) -> asio::awaitable<bool> {
        co_await std::move(inner);
        co_return true;
    };
    runOnMain<bool>(wrapped(std::move(work)), limit);
}

}  // namespace pellora::test
