/*
 * Two gates decide what an engine may load. Each URL the engine resolves goes through `intercept`,
 * which asks `qmlMayLoad` and hands back either the same URL or an empty one; a request that still
 * reaches the network layer meets a manager whose replies have already failed. Both gates record
 * refusals in one list shared by the whole process, behind a lock because they may run on
 * different threads.
 */
#include "ui/window/QmlEngineGuard.hpp"

#include <deque>
#include <mutex>

#include <QDir>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>

#include "ui/images/ImagePipeline.hpp"

namespace pellora::ui {

namespace {

Q_LOGGING_CATEGORY(lcGuard, "pellora.qml.guard")

constexpr std::size_t kKeptRefusals = 100;

// Held by every caller of `refusalList()`, which takes no lock itself.
std::mutex g_refusalsLock;
std::deque<QString>& refusalList() {
    static std::deque<QString> list;
    return list;
}

void noteRefusal(const QString& what) {
    qCWarning(lcGuard).noquote() << "refused" << what;
    std::lock_guard lock(g_refusalsLock);
    auto& list = refusalList();
    // The 101st refusal pushes out the first, so a view that keeps asking cannot grow the list
    // without bound.
    list.push_back(what);
    while (list.size() > kKeptRefusals) list.pop_front();
}

// The address as a log line shows it: scheme and host, never the rest (it may be long or hold a key).
QString shownAddress(const QUrl& url) {
    QString text = url.scheme() + u':';
    if (!url.host().isEmpty()) text += u"//" + url.host();
    return text;
}

// The reply of the refusing manager: an error from the start, reported once control returns.
class RefusedReply final : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent) {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        QNetworkReply::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("The program does not load this address."));
        setFinished(true);
        // Queued because the caller can connect to the reply only after `createRequest` has
        // returned it; signals sent from here would be missed. With `this` as context, a reply
        // deleted first sends nothing.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT errorOccurred(QNetworkReply::ContentAccessDenied);
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* /*data*/, qint64 /*maxSize*/) override { return -1; }
};

class RefusingNetworkAccess final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* /*outgoingData*/) override {
        noteRefusal(u"request " + shownAddress(request.url()));
        return new RefusedReply(operation, request, this);
    }
};

}  // namespace

bool qmlMayLoad(const QUrl& url, QmlUrlUse use, const QmlLoadScope& scope) {
    const QString scheme = url.scheme().toLower();
    if (use == QmlUrlUse::code) return scheme == u"qrc" || (scheme == u"file" && url.host().isEmpty());
    if (url.isEmpty() || scheme == u"qrc") return true;
    if (scheme == u"image") return scope.imageProviders.contains(url.host());
    if (scheme == u"file" && !scope.shaderCache.isEmpty() && url.host().isEmpty()) {
        const QString path = url.toLocalFile();
        // "<cache>/../x.qsb" changes when cleaned and so fails here, and the added slash keeps out
        // a sibling such as "<cache>2/x.qsb". A file that fails goes on to the image pipeline's
        // check.
        if (QDir::cleanPath(path) == path && path.startsWith(scope.shaderCache + u'/') && path.endsWith(u".qsb")) {
            return true;
        }
    }
    if (scheme == u"http" || scheme == u"https" || scheme == u"file") return ImagePipeline::accepts(url);
    return false;
}

QmlEngineGuard::QmlEngineGuard(QmlLoadScope scope) : m_scope(std::move(scope)) {}

QUrl QmlEngineGuard::intercept(const QUrl& url, DataType type) {
    // Every type but `UrlString` counts as code, the stricter case.
    const QmlUrlUse use = type == DataType::UrlString ? QmlUrlUse::value : QmlUrlUse::code;
    if (qmlMayLoad(url, use, m_scope)) return url;
    noteRefusal((use == QmlUrlUse::code ? u"code " : u"address ") + shownAddress(url));
    return {};
}

QNetworkAccessManager* QmlEngineGuard::create(QObject* parent) { return new RefusingNetworkAccess(parent); }

void QmlEngineGuard::install(QQmlEngine& engine) {
    engine.addUrlInterceptor(this);
    engine.setNetworkAccessManagerFactory(this);
}

std::vector<QString> QmlEngineGuard::refusals() {
    std::lock_guard lock(g_refusalsLock);
    // Copied under the lock, so the caller can read it while other threads add more.
    return {refusalList().begin(), refusalList().end()};
}

void QmlEngineGuard::clearRefusals() {
    std::lock_guard lock(g_refusalsLock);
    refusalList().clear();
}

}  // namespace pellora::ui
