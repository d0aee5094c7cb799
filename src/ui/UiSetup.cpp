/*
 * Prepares the application font and the QML engine: loads the Inter files, makes Inter the default
 * font, and registers the resource import path and image providers.
 */
#include "ui/UiSetup.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>

#include "ui/design/ShadowImage.hpp"
#include "ui/icons/IconTable.hpp"

namespace pellora::ui {

namespace {
// fonts-inter installs here; fontconfig usually knows it too, loading it makes sure.
constexpr const char* kInterFolder = "/usr/share/fonts/opentype/inter";
}  // namespace

// Needs a QGuiApplication, on which the font database depends. A missing folder lists no files, so
// nothing is loaded.
void installApplicationLook() {
    const QDir folder(QString::fromUtf8(kInterFolder));
    for (const QString& name : folder.entryList({QStringLiteral("Inter-*.otf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(folder.filePath(name));
    }
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The engine takes ownership of its providers.
    engine.addImageProvider(QStringLiteral("icon"), new icons::IconProvider());
    engine.addImageProvider(QStringLiteral("shadow"), new shadow::Provider());
}

}  // namespace pellora::ui
