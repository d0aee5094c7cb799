#pragma once
// QML components compiled ahead of their first use: the engine's type loader reads and compiles
// them on its own thread, one after another, and they are held for the engine's life, so the first
// screen made from one finds its types compiled, as every later one does. Main thread only.

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QUrl>

class QQmlComponent;
class QQmlEngine;

namespace pellora::ui {

class ComponentsAhead : public QObject {
    Q_OBJECT
public:
    explicit ComponentsAhead(QQmlEngine& engine, QObject* parent = nullptr);
    ~ComponentsAhead() override;

    // Queues these components after those already asked for; one asked for before is not again.
    void prepare(const std::vector<QUrl>& urls);
    // Whether every component asked for has been compiled (or failed: its first use will say why).
    bool isIdle() const { return m_pending.empty() && !m_loading; }
    // The components compiled so far, ready to create.
    std::vector<QUrl> ready() const;

Q_SIGNALS:
    // After the last component asked for so far has finished compiling.
    void idle();

private:
    void next();

    QPointer<QQmlEngine> m_engine;
    std::vector<QUrl> m_asked;
    std::vector<QUrl> m_pending;
    QQmlComponent* m_loading = nullptr;
    std::vector<QQmlComponent*> m_held;
};

}  // namespace pellora::ui
