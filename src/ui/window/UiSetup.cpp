#include "ui/window/UiSetup.hpp"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QStandardPaths>

#include "ui/design/ShadowImage.hpp"
#include "ui/icons/IconTable.hpp"
#include "ui/window/AccessibleItems.hpp"
#include "ui/window/FocusReveal.hpp"
#include "ui/window/QmlEngineGuard.hpp"

namespace pellora::ui {

namespace {
// fonts-inter installs here; fontconfig usually knows it too, loading it makes sure.
constexpr const char* kInterFolder = "/usr/share/fonts/opentype/inter";
constexpr const char* kIconProvider = "icon";
constexpr const char* kShadowProvider = "shadow";
}  // namespace

void installApplicationLook() {
    const QString family = QStringLiteral("Inter");
    // Reading and parsing every face of the family is slow; fontconfig's own index is not.
    if (!QFontDatabase::hasFamily(family)) {
        const QDir folder(QString::fromUtf8(kInterFolder));
        for (const QString& name : folder.entryList({QStringLiteral("Inter-*.otf")}, QDir::Files)) {
            QFontDatabase::addApplicationFont(folder.filePath(name));
        }
    }
    QFont font(family);
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(font);
}

void prepareEngine(QQmlEngine& engine) {
    // One guard for every engine of the process, kept to its end: engines may be made and
    // destroyed in any order, and each holds it without owning it.
    static QmlEngineGuard guard(QmlLoadScope{
        .imageProviders = {QString::fromUtf8(kIconProvider), QString::fromUtf8(kShadowProvider)},
        .shaderCache = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                       QStringLiteral("/_qt_QGfxShaderBuilder_") + QString::fromUtf8(qVersion()))});
    guard.install(engine);
    installFocusReveal();
    installAccessibleItems();
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.addImageProvider(QString::fromUtf8(kIconProvider), new icons::IconProvider());
    engine.addImageProvider(QString::fromUtf8(kShadowProvider), new shadow::Provider());
}

}  // namespace pellora::ui
