// Every QML file of the application's and the design system's modules compiles in an engine set up
// as the program's, its imports resolved: a QML module the program needs at run time that is not
// installed fails here, not when a person clicks the control that first uses it.
#include <algorithm>
#include <vector>

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>

#include <gtest/gtest.h>

#include "app/shell/Destinations.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;

namespace {

QStringList qmlFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

}  // namespace

TEST(QmlFiles, EveryFileOfTheProgramsModulesLoadsWithItsImports) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    for (const QString& root : {QStringLiteral(":/Pellora/App"), QStringLiteral(":/Pellora/Ui")}) {
        const QStringList files = qmlFiles(root);
        EXPECT_GT(files.size(), 10) << root.toStdString() << " holds almost no QML";
        for (const QString& file : files) {
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
            EXPECT_FALSE(component.isError()) << file.toStdString() << ":\n" << component.errorString().toStdString();
        }
    }
    // The folder chooser is one of them: it lists folders through Qt.labs.folderlistmodel.
    EXPECT_TRUE(qmlFiles(QStringLiteral(":/Pellora/App")).contains(u":/Pellora/App/settings/sheets/FolderChooser.qml"));
}

// The shell names its views by address; one that names no file would only be found missing when
// the view is first opened, and one prepared ahead would silently go unprepared.
TEST(QmlFiles, EveryViewTheShellNamesIsAFileThatLoads) {
    QQmlEngine engine;
    ui::prepareEngine(engine);
    std::vector<QUrl> urls = app::viewsAhead();
    urls.push_back(app::paletteUrl());
    EXPECT_NE(std::find(urls.begin(), urls.end(), app::playerCardUrl()), urls.end());
    for (const QUrl& url : urls) {
        EXPECT_TRUE(QFile::exists(u':' + url.path())) << url.toString().toStdString();
        QQmlComponent component(&engine, url);
        EXPECT_TRUE(component.isReady()) << url.toString().toStdString() << ":\n"
                                         << component.errorString().toStdString();
    }
}
