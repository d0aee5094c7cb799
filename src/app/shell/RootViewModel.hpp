#pragma once
// The main window's root view as a view model: the destination screen for the model's selection,
// the sidebar's selection write (an empty one is ignored), the two toolbar actions (each sets its
// flag), Back and the navigation stack's steps towards the model's path, and the
// welcome guide: shown once the model has started while "hasSeenWelcome" is false, shown again on
// every request, and marked seen however it closes. Main thread only.

#include <memory>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/shell/AppContext.hpp"
#include "app/shell/Destinations.hpp"
#include "base/Preferences.hpp"
#include "ui/ViewTask.hpp"

namespace pellora::app {

// A destination screen as QML loads it.
class ShellDestination {
    Q_GADGET
    QML_VALUE_TYPE(shellDestination)
    QML_UNCREATABLE("Destinations come from the root view")
    Q_PROPERTY(QString identity MEMBER identity CONSTANT)
    Q_PROPERTY(QUrl url MEMBER url CONSTANT)
    // "movie" or "series" for the library screens, else empty.
    Q_PROPERTY(QString libraryKind MEMBER libraryKind CONSTANT)
public:
    QString identity;
    QUrl url;
    QString libraryKind;
    friend bool operator==(const ShellDestination&, const ShellDestination&) = default;
};

// The navigation stack's next steps.
class ShellStackSteps {
    Q_GADGET
    QML_VALUE_TYPE(shellStackSteps)
    QML_UNCREATABLE("Steps come from the root view")
    Q_PROPERTY(int pop MEMBER pop CONSTANT)
    Q_PROPERTY(QStringList push MEMBER push CONSTANT)
    Q_PROPERTY(bool rebuild MEMBER rebuild CONSTANT)
public:
    int pop = 0;
    QStringList push;
    bool rebuild = false;
};

class RootViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(pellora::app::ShellDestination destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(QUrl titlePageUrl READ titlePageUrl CONSTANT)
    Q_PROPERTY(QUrl paletteUrl READ paletteUrl CONSTANT)
    // What the add-title and person sheets show.
    Q_PROPERTY(pellora::app::ShellDestination addTitleSheet READ addTitleSheet CONSTANT)
    Q_PROPERTY(pellora::app::ShellDestination personSheet READ personSheet CONSTANT)
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
    // True once start() has run.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)
public:
    explicit RootViewModel(QObject* parent = nullptr);
    ~RootViewModel() override;

    AppContext* context() const { return m_context; }
    void setContext(AppContext* context);

    ShellDestination destination() const { return m_destination; }
    QUrl titlePageUrl() const;
    QUrl paletteUrl() const;
    ShellDestination addTitleSheet() const;
    ShellDestination personSheet() const;
    bool showWelcome() const { return m_showWelcome; }
    bool started() const { return m_started; }

    // When the window is first shown: starts the model, then opens the guide unless it was seen.
    // Later calls do nothing.
    Q_INVOKABLE void start();
    // The guide closed, by its buttons or otherwise.
    Q_INVOKABLE void welcomeClosed();
    Q_INVOKABLE void selectSidebar(const QString& raw);
    Q_INVOKABLE void addToLibrary();
    Q_INVOKABLE void jumpTo();
    // Back from the top page: the path loses its last id.
    Q_INVOKABLE void back();
    // What turns the ids the stack shows into the model's path.
    Q_INVOKABLE pellora::app::ShellStackSteps stackSteps(const QStringList& shown) const;

Q_SIGNALS:
    void contextChanged();
    void destinationChanged();
    void showWelcomeChanged();
    void startedChanged();

private:
    void setShowWelcome(bool shown);
    void refreshDestination();
    std::shared_ptr<base::Preferences> preferences() const;

    QPointer<AppContext> m_context;
    QMetaObject::Connection m_selectionChanged;
    QMetaObject::Connection m_welcomeRequested;
    ShellDestination m_destination;
    bool m_showWelcome = false;
    bool m_started = false;
    ui::ViewTask m_start;
};

}  // namespace pellora::app
