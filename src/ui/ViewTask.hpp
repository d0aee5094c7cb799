#pragma once
// The task of a view: one coroutine on the main executor bound to an owner's life. Starting it
// with a key equal to the running task's key does nothing; another key cancels the running task
// first. The task is cancelled when the owner is destroyed or the ViewTask goes. Main thread only.
//
// The body runs on the main thread. What it awaits must honour cancellation (everything in base
// does), so a cancelled body stops at its next wait instead of touching a departed owner.

#include <functional>
#include <memory>

#include <QMetaObject>
#include <QVariant>

#include <asio/awaitable.hpp>

#include "base/async/Task.hpp"

class QObject;

namespace pellora::ui {

class ViewTask {
public:
    using Body = std::function<asio::awaitable<void>()>;

    explicit ViewTask(QObject* owner = nullptr);
    ~ViewTask();
    ViewTask(const ViewTask&) = delete;
    ViewTask& operator=(const ViewTask&) = delete;

    // Starts `body` for `key` unless a task for an equal key is running.
    void run(const QVariant& key, Body body);
    // Cancels the running task, if any, and starts `body`.
    void restart(Body body);
    void cancel();
    bool running() const;
    const QVariant& key() const { return m_key; }

private:
    void start(Body body);

    QMetaObject::Connection m_ownerGone;
    QVariant m_key;
    base::Task<void> m_task;
};

}  // namespace pellora::ui
