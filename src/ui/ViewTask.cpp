#include "ui/ViewTask.hpp"

#include <utility>

#include <QObject>

#include "ui/MainExecutor.hpp"

namespace pellora::ui {

namespace {

// The body's callable lives in the shared state for as long as the coroutine it made runs: a
// lambda coroutine's captures live in the lambda, not in the frame.
asio::awaitable<void> runBody(std::shared_ptr<ViewTask::Body> body) { co_await (*body)(); }

}  // namespace

ViewTask::ViewTask(QObject* owner) {
    if (owner) m_ownerGone = QObject::connect(owner, &QObject::destroyed, owner, [this] { cancel(); });
}

ViewTask::~ViewTask() {
    QObject::disconnect(m_ownerGone);
    cancel();
}

void ViewTask::run(const QVariant& key, Body body) {
    if (running() && key == m_key) return;
    cancel();
    m_key = key;
    start(std::move(body));
}

void ViewTask::restart(Body body) {
    cancel();
    start(std::move(body));
}

void ViewTask::cancel() {
    if (m_task.valid()) m_task.cancel();
    m_task = {};
}

bool ViewTask::running() const { return m_task.valid() && !m_task.isDone(); }

void ViewTask::start(Body body) {
    auto shared = std::make_shared<Body>(std::move(body));
    m_task = base::spawnTask(asio::make_strand(mainExecutor()), runBody(std::move(shared)));
}

}  // namespace pellora::ui
