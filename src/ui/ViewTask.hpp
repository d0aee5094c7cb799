#pragma once
// The task of a view: one coroutine on the main executor bound to an owner's life. Starting it
// with a key equal to the running task's key does nothing; another key cancels the running task
// first. Main thread only.
//
// Once the owner is destroyed, or the ViewTask goes, no body of this ViewTask runs again, not even
// one whose wait had already completed: its waits are cancelled, its resumption is dropped and its
// coroutine frame destroyed, so a body may use its owner after every wait without checking.
// Another key, `restart` and `cancel` cancel the running body at once: its next wait throws the
// cancellation error, so it may still clean up. A wait that had already completed when the body
// was cancelled resumes it normally; a body whose results must not outlive its run awaits
// `throwIfCancelled()` before it writes them.

#include <functional>
#include <memory>

#include <QMetaObject>
#include <QVariant>

#include <asio/awaitable.hpp>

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

    // Inside a body: throws the cancellation error when its task has been cancelled, even when the
    // wait it last came back from had completed first.
    static asio::awaitable<void> throwIfCancelled();

    struct Gate;
    struct Run;

private:
    void start(Body body);
    // The owner has gone: nothing of any body runs again.
    void close();

    QMetaObject::Connection m_ownerGone;
    QVariant m_key;
    std::shared_ptr<Gate> m_gate;
    std::shared_ptr<Run> m_run;
};

}  // namespace pellora::ui
