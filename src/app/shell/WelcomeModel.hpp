#pragma once
// The first-run guide's content: seven steps to a first play (four with a button that opens the
// settings on the pane where the step is done) and three readiness rows that follow the model:
// the engine is always ready, indexers and metadata only with the service container and an
// enabled indexer or a metadata key. Pure functions and a thin object over them; main thread.

#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/model/ValueListModel.hpp"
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

// A step as the guide draws it; `tab` is empty for a step without a button.
struct WelcomeStepValue {
    Q_GADGET
    QML_VALUE_TYPE(welcomeStep)
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString tab MEMBER tab)
    Q_PROPERTY(QString linkTitle MEMBER linkTitle)
public:
    int id = 0;
    QString symbol;
    QString title;
    QString detail;
    QString tab;
    QString linkTitle;
    friend bool operator==(const WelcomeStepValue&, const WelcomeStepValue&) = default;
};

struct ReadinessRowValue {
    Q_GADGET
    QML_VALUE_TYPE(welcomeReadiness)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool ready MEMBER ready)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString symbol MEMBER symbol)
public:
    QString label;
    bool ready = false;
    QString status;
    QString symbol;
    friend bool operator==(const ReadinessRowValue&, const ReadinessRowValue&) = default;
};

class WelcomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(pellora::app::ValueListModel* steps READ stepsList CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* readiness READ readinessList CONSTANT FINAL)
    // The rows as one spoken line: "<label>, <status>" each, joined by "; ".
    Q_PROPERTY(QString readinessSpoken READ readinessSpoken NOTIFY readinessChanged)
public:
    explicit WelcomeModel(QObject* parent = nullptr);

    AppContext* context() const { return m_context; }
    void setContext(AppContext* context);
    QList<WelcomeStepValue> steps() const;
    ValueListModel* stepsList() const { return m_stepsList; }
    QList<ReadinessRowValue> readiness() const;
    ValueListModel* readinessList() const { return m_readinessList; }
    QString readinessSpoken() const;

    // A step's button: writes its pane to "settings.tab" and opens the settings; the guide stays.
    Q_INVOKABLE void openStep(int id);

Q_SIGNALS:
    void contextChanged();
    void readinessChanged();

private:
    ValueListModel* m_readinessList = nullptr;
    ValueListModel* m_stepsList = nullptr;
    QPointer<AppContext> m_context;
    QMetaObject::Connection m_readiness;
};

}  // namespace pellora::app
