#pragma once
// What a QML engine of the program may load. Outside text never becomes markup (every text item
// is plain), but an address that reaches the engine from a title, a feed or an error must still
// not make it read a file or reach a host: the guard is the engine's URL interceptor, which lets
// through only the addresses the program itself asks for, and its network factory, whose
// managers refuse every request (the program fetches artwork through its own image pipeline, never
// through the engine). `prepareEngine` installs it in every engine.

#include <vector>

#include <QQmlAbstractUrlInterceptor>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QQmlEngine;

namespace pellora::ui {

// How the engine means to use an address: as code (a QML, JavaScript or qmldir file it loads) or
// as a value written to a url property (an image's source, an artwork's address, a Loader's source).
enum class QmlUrlUse { code, value };

// What the program's own QML asks for besides its resources.
struct QmlLoadScope {
    // The hosts of the program's image providers ("image://icon/…").
    QStringList imageProviders;
    // The folder where Qt's graphical effects keep the shaders they build at run time (a
    // "_qt_QGfxShaderBuilder_<version>" folder in the cache folder); empty: none.
    QString shaderCache;
};

// Code comes only from the program's resources and local module folders; a value may be empty,
// a resource, an image of one of the scope's providers, an http or https address (handed to the
// image pipeline, which checks it again; the engine's own requests are refused), a local file the
// image pipeline made or a shader pack in the scope's shader cache. Anything else is refused.
bool qmlMayLoad(const QUrl& url, QmlUrlUse use, const QmlLoadScope& scope);

class QmlEngineGuard final : public QQmlAbstractUrlInterceptor, public QQmlNetworkAccessManagerFactory {
public:
    explicit QmlEngineGuard(QmlLoadScope scope);

    // The refused address (an empty one) or `url` as it was. Any thread.
    QUrl intercept(const QUrl& url, DataType type) override;
    // A manager that answers every request with an error at once. Any thread.
    QNetworkAccessManager* create(QObject* parent) override;

    // Installs the guard in `engine` (which does not own it: the guard must outlive the engine).
    void install(QQmlEngine& engine);

    // What was refused, oldest first (the last 100), for the log and for tests. Any thread.
    static std::vector<QString> refusals();
    static void clearRefusals();

private:
    QmlLoadScope m_scope;
};

}  // namespace pellora::ui
