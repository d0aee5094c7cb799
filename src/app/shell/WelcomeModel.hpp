#pragma once
// The first-run guide's content: seven steps to a first play (four with a button that opens the
// settings on the pane where the step is done) and three readiness rows that follow the model:
// the engine is always ready, indexers and metadata only with the service container and an
// enabled indexer or a metadata key. Pure functions and a thin object over them; main thread.

#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "app/shell/AppContext.hpp"

namespace pellora::app {

struct WelcomeStep {
    int id = 0;
    QString symbol;
    QString title;
    QString detail;
    std::optional<QString> tab;  // the settings pane its button opens; none: no button
    QString linkTitle;
};
const std::vector<WelcomeStep>& welcomeSteps();

struct ReadinessRow {
    QString label;
    bool ready = false;
    friend bool operator==(const ReadinessRow&, const ReadinessRow&) = default;
};
std::vector<ReadinessRow> readinessRows(bool hasServices, int indexerCount, bool hasMetadataKey);
QString readinessStatus(bool ready);

class WelcomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // [{id, symbol, title, detail, tab, linkTitle}]; tab is "" for a step without a button.
    Q_PROPERTY(QVariantList steps READ steps CONSTANT)
    // [{label, ready, status, symbol}]
    Q_PROPERTY(QVariantList readiness READ readiness NOTIFY readinessChanged)
public:
    explicit WelcomeModel(QObject* parent = nullptr);

    AppContext* context() const { return m_context; }
    void setContext(AppContext* context);
    QVariantList steps() const;
    QVariantList readiness() const;

    // A step's button: writes its pane to "settings.tab" and opens the settings; the guide stays.
    Q_INVOKABLE void openStep(int id);

Q_SIGNALS:
    void contextChanged();
    void readinessChanged();

private:
    QPointer<AppContext> m_context;
    QMetaObject::Connection m_readiness;
};

}  // namespace pellora::app
