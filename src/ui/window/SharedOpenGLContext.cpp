#include "ui/window/SharedOpenGLContext.hpp"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThread>

#include "base/NamedThread.hpp"
#include "ui/diagnostics/PerfLog.hpp"

#ifdef PELLORA_HAVE_GL_SHARE_SETTER
// Qt GUI's setter of the application's shared context, exported for the modules that make that
// context themselves; Qt Quick's OpenGL backend shares each window's context with whatever it holds.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
#endif

namespace pellora::ui {

#ifdef PELLORA_HAVE_GL_SHARE_SETTER

void SharedOpenGLContext::prepareApplication() {}

bool SharedOpenGLContext::madeInBackground() { return true; }

SharedOpenGLContext::SharedOpenGLContext() {
    QThread* home = QThread::currentThread();
    m_maker = base::startNamedThread("pellora.gl-share", [this, home] {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(QSurfaceFormat::defaultFormat());
        // One that could not be made is installed all the same, as Qt's own would be: each window
        // then fails to make its context and says so.
        context->create();
        PerfLog::mark("gl.shared.made");
        context->moveToThread(home);
        m_context = std::move(context);
    });
}

SharedOpenGLContext::~SharedOpenGLContext() {
    if (m_maker.joinable()) m_maker.join();
    if (m_installed) qt_gl_set_global_share_context(nullptr);
}

void SharedOpenGLContext::install() {
    if (m_installed) return;
    m_maker.join();
    qt_gl_set_global_share_context(m_context.get());
    m_installed = true;
}

#else

void SharedOpenGLContext::prepareApplication() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

bool SharedOpenGLContext::madeInBackground() { return false; }

SharedOpenGLContext::SharedOpenGLContext() = default;

SharedOpenGLContext::~SharedOpenGLContext() = default;

void SharedOpenGLContext::install() { m_installed = true; }

#endif

bool SharedOpenGLContext::isValid() const {
    const QOpenGLContext* context = QOpenGLContext::globalShareContext();
    return m_installed && context && context->isValid();
}

}  // namespace pellora::ui
