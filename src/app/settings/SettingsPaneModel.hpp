#pragma once
// What the service panes and sheets share: the settings operations they act through (handed in by
// the pane's entry, the pane that opens a sheet, a test or a picture; none on the sample
// catalogue), and a way to start main-thread work that outlives the view, as a save or a test
// must. Main thread only.

#include <memory>
#include <optional>

#include <QString>

#include <qqmlintegration.h>
#include <QObject>

#include <asio/awaitable.hpp>

#include "app/model/SettingsServices.hpp"

namespace pellora::app {

// What a result line draws: a test running, its outcome, or nothing. The message is already
// redacted for display.
struct ResultLineValue {
    Q_GADGET
    QML_VALUE_TYPE(resultLine)
    Q_PROPERTY(bool testing MEMBER testing)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(bool ok MEMBER ok)
    Q_PROPERTY(QString message MEMBER message)
public:
    bool testing = false;
    bool present = false;
    bool ok = false;
    QString message;

    friend bool operator==(const ResultLineValue&, const ResultLineValue&) = default;
};
// Testing hides a result passed with it.
ResultLineValue resultLine(const std::optional<ConnectionResult>& result, bool isTesting);

class SettingsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the settings panes")
    Q_PROPERTY(pellora::app::SettingsServices* services READ servicesObject WRITE setServicesObject NOTIFY
                   servicesChanged FINAL)
    Q_PROPERTY(bool hasServices READ hasServices NOTIFY servicesChanged FINAL)
public:
    explicit SettingsPaneModel(QObject* parent = nullptr);

    SettingsServices* servicesObject() const { return m_services.get(); }
    // A QML-owned object that outlives this one.
    void setServicesObject(SettingsServices* services);
    void setServices(std::shared_ptr<SettingsServices> services);
    const std::shared_ptr<SettingsServices>& services() const { return m_services; }
    bool hasServices() const { return m_services != nullptr; }

Q_SIGNALS:
    void servicesChanged();

protected:
    // Runs after the services change.
    virtual void servicesDidChange() {}
    // Starts work on the main thread that runs to its end whatever becomes of the view.
    static void detach(asio::awaitable<void> work);

private:
    std::shared_ptr<SettingsServices> m_services;
};

}  // namespace pellora::app
