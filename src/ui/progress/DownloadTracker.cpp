/*
 * Keeps one progress box per id current from a stream of batches, and reads that stream only while
 * there is a consumer and the application is visible. Consumer changes and visibility changes meet
 * in one check that starts or cancels the reading task. Each batch read updates the boxes already
 * known and creates the others. Boxes stay in the map while reading is paused, so they keep their
 * last numbers.
 */
#include "ui/progress/DownloadTracker.hpp"

#include <algorithm>

#include "ui/lifecycle/AppLifecycle.hpp"

namespace pellora::ui {

namespace {

// Two absent values are equal. A present NaN differs even from itself, so it notifies on every
// update.
bool differs(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return true;
    return a.has_value() && !(*a == *b);
}

}  // namespace

ProgressBox::ProgressBox(const ProgressUpdate& update, QObject* parent)
    : QObject(parent),
      m_fraction(update.fraction),
      m_etaSeconds(update.etaSeconds),
      m_bytesPerSecond(update.bytesPerSecond) {}

void ProgressBox::apply(const ProgressUpdate& update) {
    // A NaN fraction always counts as a change.
    if (!(m_fraction == update.fraction)) {
        // Each field is stored before its signal, so a slot reads the new value; during this
        // signal the other two fields may still be the old ones.
        m_fraction = update.fraction;
        Q_EMIT fractionChanged();
    }
    if (differs(m_etaSeconds, update.etaSeconds)) {
        m_etaSeconds = update.etaSeconds;
        Q_EMIT etaSecondsChanged();
    }
    if (differs(m_bytesPerSecond, update.bytesPerSecond)) {
        m_bytesPerSecond = update.bytesPerSecond;
        Q_EMIT bytesPerSecondChanged();
    }
}

QVariant ProgressBox::etaSecondsValue() const { return m_etaSeconds ? QVariant(*m_etaSeconds) : QVariant(); }
QVariant ProgressBox::bytesPerSecondValue() const {
    return m_bytesPerSecond ? QVariant(*m_bytesPerSecond) : QVariant();
}

DownloadTracker::DownloadTracker(std::shared_ptr<LibraryDataSource> source, AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_lifecycle(lifecycle), m_task(this) {
    if (lifecycle) {
        // The guarded pointer turns a callback that comes after the tracker's end into a no-op.
        lifecycle->onVisibilityChange([self = QPointer<DownloadTracker>(this)](bool) {
            if (self) self->reevaluate();
        });
    }
}

DownloadTracker::~DownloadTracker() { m_task.cancel(); }

ProgressBox* DownloadTracker::box(const QString& id) const {
    const auto it = m_boxes.find(id);
    return it == m_boxes.end() ? nullptr : it.value();
}

void DownloadTracker::seed(const ProgressBatch& batch) { apply(batch); }

void DownloadTracker::apply(const ProgressBatch& batch) {
    for (const ProgressUpdate& update : batch) {
        const auto it = m_boxes.find(update.id);
        if (it != m_boxes.end()) {
            it.value()->apply(update);
            continue;
        }
        m_boxes.insert(update.id, new ProgressBox(update, this));
        // The box is in the map before the signal goes out, so a slot that calls box() again finds
        // it.
        ++m_boxGeneration;
        Q_EMIT boxGenerationChanged();
    }
}

void DownloadTracker::acquire() {
    ++m_consumers;
    reevaluate();
}

void DownloadTracker::release() {
    // Stopping at 0 keeps a surplus release from cancelling out the next acquire: 0 stays 0, and
    // one acquire then gives 1 and starts reading.
    m_consumers = std::max(0, m_consumers - 1);
    reevaluate();
}

void DownloadTracker::reevaluate() {
    const bool visible = !m_lifecycle || m_lifecycle->isVisible();
    const bool wanted = m_consumers >= 1 && visible;
    // Only a change of the answer acts: going from one consumer to two leaves the running task
    // alone. Without a lifecycle the application counts as visible.
    if (wanted == m_following) return;
    m_following = wanted;
    if (!wanted) {
        m_task.cancel();
        return;
    }
    auto stream = std::make_shared<base::AsyncQueue<ProgressBatch>>(m_source->progressUpdates());
    m_task.restart([self = QPointer<DownloadTracker>(this), stream]() -> asio::awaitable<void> {
        while (true) {
            auto batch = co_await stream->next();
            // The tracker may have gone while the task waited, so it is checked after the wait and
            // before the batch is applied. No batch means the stream has ended.
            if (!batch || !self) break;
            self->apply(*batch);
        }
        // Ending here releases the stream, which stops its producer.
        stream->stop();
    });
}

}  // namespace pellora::ui
