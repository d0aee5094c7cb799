#pragma once
// What a view reaches outside its own folder, handed to it as a required property by whoever
// shows it (the destination host, the stack, the sheets, the settings window): the application
// model, and the ways out that only the shell provides. The shell's context implements it; a
// view never names the shell. Main thread only.

#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/model/AppModel.hpp"

namespace pellora::app {

class ViewHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A view's host is handed to it by the shell")
    Q_PROPERTY(pellora::app::AppModel* model READ model CONSTANT)
public:
    AppModel* model() const { return m_model; }

    // Writes `tab` to "settings.tab" unless it is empty, then opens the settings window or brings
    // it forward.
    Q_INVOKABLE virtual void openSettings(const QString& tab = QString()) = 0;
    Q_INVOKABLE virtual void openGallery() = 0;
    // Asks every root view to show the welcome guide.
    Q_INVOKABLE virtual void requestWelcome() = 0;
    // Opens an http or https address with a host in the desktop's browser; false for anything else.
    Q_INVOKABLE virtual bool openExternal(const QUrl& url) = 0;
    // Shows an absolute path in the file manager, else opens it when it is a folder.
    Q_INVOKABLE virtual void revealInFileManager(const QString& path) = 0;
    // Once the first screen is drawn: prepares, in the background, what the first visits of the
    // other views need, so they cost no more than later ones, the title page for each of
    // `likelyTitles` (library titles a person is likely to open first; none: the page alone).
    // Later calls do nothing.
    virtual void prepareAhead(const std::vector<QString>& likelyTitles) = 0;

protected:
    explicit ViewHost(AppModel* model, QObject* parent = nullptr) : QObject(parent), m_model(model) {}

private:
    QPointer<AppModel> m_model;
};

}  // namespace pellora::app
