#pragma once
// QML components prepared ahead of their first use: the engine's type loader reads and compiles
// them on its own thread, one after another, and they are held for the engine's life, so the first
// view made from one finds its types compiled, as every later one does. A component given a
// rehearsal is then made once with those initial properties, in slices of the frames' idle time
// (the engine's incubation controller; at once without one), and destroyed: the first real view
// finds the code, fonts and caches it uses warm. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

class QQmlComponent;
class QQmlEngine;
class QQmlIncubator;

namespace pellora::ui {

class ComponentsAhead : public QObject {
    Q_OBJECT
public:
    struct View {
        QUrl url;
        // The initial properties of the one instance made and destroyed; none makes no instance.
        std::optional<QVariantMap> rehearsal;
    };

    explicit ComponentsAhead(QQmlEngine& engine, QObject* parent = nullptr);
    ~ComponentsAhead() override;

    // Queues these views after those already asked for; one asked for before is not again.
    void prepare(const std::vector<View>& views);
    // Whether every view asked for has been prepared (or failed: its first use will say why).
    bool isIdle() const { return m_pending.empty() && !m_loading; }
    // The components compiled so far, ready to create.
    std::vector<QUrl> ready() const;
    // How many rehearsal instances were made and destroyed.
    int rehearsed() const { return m_rehearsed; }

Q_SIGNALS:
    // After the last view asked for so far has been prepared.
    void idle();

private:
    void next();
    void rehearse(QQmlComponent& component, const QVariantMap& properties);

    QPointer<QQmlEngine> m_engine;
    std::vector<QUrl> m_asked;
    std::vector<View> m_pending;
    QQmlComponent* m_loading = nullptr;
    std::optional<QVariantMap> m_loadingRehearsal;
    std::unique_ptr<QQmlIncubator> m_incubator;
    std::vector<QQmlComponent*> m_held;
    int m_rehearsed = 0;
};

}  // namespace pellora::ui
