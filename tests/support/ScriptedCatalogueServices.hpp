/*
 * Pairs each asynchronous catalogue operation with a script of answers, so a test can fix results,
 * failures and delays before running a view model against it. The operations are coroutines, so a
 * call is logged when its awaitable starts running, not when the method is called. Besides the
 * scripts, the metadata key flag, the quality preset and the cached calendar events carry state
 * from one call to the next.
 */
#pragma once
// A scripted catalogue for view-model tests. Every operation records one line in `calls` (and hands
// it to `onCall`), then answers with its script: the next queued answer (a value or a failure, after
// that answer's virtual delay on the scheduler), else the standing answer. Main thread.

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/CatalogueServices.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::test {

// Queued answers are used up one by one, while the standing one repeats. After set(5), queue(7)
// and queueFailure(e), four calls give 7, throw e, then give 5 and 5. T must be default
// constructible, since a script with nothing set answers T{}.
template <class T>
class CatalogueScript {
public:
    using Duration = ui::Scheduler::Duration;

    // The answer of every call once the queue is empty.
    void set(T value) {
        m_standing = std::move(value);
        // An error outranks a value in `answer`, so without this reset an earlier `fail` would
        // keep throwing.
        m_standingError = nullptr;
    }
    // The standing value is kept but hidden until `set` replaces it and clears the error.
    void fail(std::exception_ptr error) { m_standingError = std::move(error); }
    // The answer of the next call, given after `delay` of virtual time.
    void queue(T value, Duration delay = Duration::zero()) { m_queued.push_back({std::move(value), nullptr, delay}); }
    void queueFailure(std::exception_ptr error, Duration delay = Duration::zero()) {
        m_queued.push_back({std::nullopt, std::move(error), delay});
    }

    // The scheduler is taken by value, so the coroutine holds its own reference across the sleep.
    // The script itself must outlive the call.
    asio::awaitable<T> answer(std::shared_ptr<ui::Scheduler> scheduler) {
        // Copied, not moved, so the standing answer is still there for later calls.
        Answer next{m_standing, m_standingError, Duration::zero()};
        if (!m_queued.empty()) {
            // The answer is claimed before the sleep, so overlapping calls take theirs in starting
            // order but can finish in another. With 1 queued at 200 ms and 2 at 50 ms, two calls
            // started together finish with 2 first, which lets a test deliver stale results late.
            next = std::move(m_queued.front());
            m_queued.pop_front();
        }
        // Without a scheduler the delay is skipped and the answer comes at once.
        if (next.delay > Duration::zero() && scheduler) co_await scheduler->sleep(next.delay);
        // Checked after the sleep, so a queued failure also arrives with its delay.
        if (next.error) std::rethrow_exception(next.error);
        co_return next.value ? std::move(*next.value) : T{};
    }

private:
    struct Answer {
        std::optional<T> value;
        std::exception_ptr error;
        Duration delay;
    };
    std::deque<Answer> m_queued;
    std::optional<T> m_standing;
    std::exception_ptr m_standingError;
};

class ScriptedCatalogueServices final : public app::CatalogueServices {
public:
    explicit ScriptedCatalogueServices(std::shared_ptr<ui::Scheduler> scheduler = nullptr)
        : m_scheduler(std::move(scheduler)) {}

    std::vector<std::string> calls;
    std::function<void(const std::string&)> onCall;

    // Left unscripted, these answer with empty values: no ids, no hits, an empty optional, a count
    // of 0.
    CatalogueScript<QSet<QString>> libraryIDs;
    CatalogueScript<std::vector<app::BrowseHit>> browse;
    CatalogueScript<std::vector<app::CatalogueResult>> search;
    CatalogueScript<core::Title> add;
    CatalogueScript<core::Title> addPoster;
    CatalogueScript<std::optional<core::Title>> lookup;
    CatalogueScript<app::DiscoverSnapshot> snapshot;
    CatalogueScript<std::vector<ui::PosterItem>> picks;
    CatalogueScript<std::vector<app::CalendarEvent>> calendar;
    CatalogueScript<std::optional<app::BrowseDetails>> details;
    CatalogueScript<app::Filmography> filmography;
    CatalogueScript<std::vector<core::Grab>> grabs;
    CatalogueScript<std::int64_t> searched;
    // Stands in for an operation that returns nothing: `monitorTitle` discards the bool, so only
    // its delay or failure has an effect.
    CatalogueScript<bool> monitored;

    // What `cachedCalendarEvents` shows; a calendar answer fills it as the container's cache does.
    std::vector<app::CalendarEvent> cachedEvents;
    // The presets `rememberQualityPreset` was given, in order.
    std::vector<std::string> rememberedPresets;
    // Returned as the default preset until `rememberQualityPreset` replaces it.
    core::QualityProfileConfig preset = core::QualityProfilePresets::balanced();

    void setMetadataKey(bool present) {
        // The signal marks a real change only: the flag starts true, so passing true to a new
        // object emits nothing. The flag is stored before the signal, so handlers read the new
        // value.
        if (m_hasKey == present) return;
        m_hasKey = present;
        Q_EMIT hasMetadataKeyChanged();
    }

    bool hasMetadataKey() const override { return m_hasKey; }
    asio::awaitable<QSet<QString>> libraryCatalogueIDs() override {
        record("libraryCatalogueIDs");
        co_return co_await libraryIDs.answer(m_scheduler);
    }
    asio::awaitable<std::vector<app::BrowseHit>> browseSearch(std::string query) override {
        record("browseSearch " + query);
        co_return co_await browse.answer(m_scheduler);
    }
    asio::awaitable<std::vector<app::CatalogueResult>> catalogueSearch(std::string query) override {
        record("catalogueSearch " + query);
        co_return co_await search.answer(m_scheduler);
    }
    asio::awaitable<core::Title> addToLibrary(app::CatalogueResult result, core::QualityProfileConfig chosen) override {
        // Logs the preset's name but does not remember it; that takes a separate
        // `rememberQualityPreset` call.
        record("addToLibrary " + result.id() + " " + chosen.name);
        co_return co_await add.answer(m_scheduler);
    }
    asio::awaitable<core::Title> addPosterItemToLibrary(ui::PosterItem item) override {
        // The logged word is shorter than the method's name, so tests must expect "add" and the id
        // here, and likewise "lookup" for the title lookup.
        record("add " + item.id.toStdString());
        co_return co_await addPoster.answer(m_scheduler);
    }
    asio::awaitable<std::optional<core::Title>> libraryTitleForCatalogueID(QString id) override {
        record("lookup " + id.toStdString());
        co_return co_await lookup.answer(m_scheduler);
    }
    core::QualityProfileConfig defaultQualityPreset() const override { return preset; }
    void rememberQualityPreset(const core::QualityProfileConfig& chosen) override {
        rememberedPresets.push_back(chosen.name);
        preset = chosen;
    }
    asio::awaitable<app::DiscoverSnapshot> discoverSnapshot() override {
        record("discoverSnapshot");
        co_return co_await snapshot.answer(m_scheduler);
    }
    asio::awaitable<std::vector<ui::PosterItem>> filteredPicks(std::optional<std::int64_t> genre,
                                                               std::optional<std::int64_t> provider) override {
        // A dash holds the place of an absent filter, keeping the two positions distinct: genre 28
        // without a provider logs "filteredPicks 28 -".
        record("filteredPicks " + (genre ? std::to_string(*genre) : std::string("-")) + " " +
               (provider ? std::to_string(*provider) : std::string("-")));
        co_return co_await picks.answer(m_scheduler);
    }
    asio::awaitable<std::vector<app::CalendarEvent>> calendarEvents(base::Date, std::int64_t days) override {
        // The start date is not logged, so expected lines do not depend on the day the test runs.
        record("calendarEvents " + std::to_string(days));
        auto events = co_await calendar.answer(m_scheduler);
        // Filled only after the answer arrives: during a delay, or after a failure, the cached
        // events stay as they were.
        cachedEvents = events;
        co_return events;
    }
    std::vector<app::CalendarEvent> cachedCalendarEvents() const override { return cachedEvents; }
    asio::awaitable<std::optional<app::BrowseDetails>> browseDetails(QString id) override {
        record("browseDetails " + id.toStdString());
        co_return co_await details.answer(m_scheduler);
    }
    asio::awaitable<app::Filmography> personFilmography(std::int64_t id) override {
        record("personFilmography " + std::to_string(id));
        co_return co_await filmography.answer(m_scheduler);
    }
    asio::awaitable<std::vector<core::Grab>> grabsForTitle(QString id) override {
        record("grabsForTitle " + id.toStdString());
        co_return co_await grabs.answer(m_scheduler);
    }

    asio::awaitable<std::int64_t> searchNow(base::Uuid titleID) override {
        // Ids are logged through upperText(), so expected lines must use the same form.
        record("searchNow " + titleID.upperText());
        co_return co_await searched.answer(m_scheduler);
    }
    asio::awaitable<void> monitorTitle(base::Uuid titleID) override {
        record("monitorTitle " + titleID.upperText());
        co_await monitored.answer(m_scheduler);
    }

private:
    void record(std::string line) {
        // The hook runs before the line is stored and before the script is consulted. It can
        // therefore queue the answer for the very call it is told about, but does not yet find
        // that call in `calls`. If it throws, the line is not stored and the exception becomes the
        // operation's outcome.
        if (onCall) onCall(line);
        calls.push_back(std::move(line));
    }

    std::shared_ptr<ui::Scheduler> m_scheduler;
    bool m_hasKey = true;
};

}  // namespace pellora::test
