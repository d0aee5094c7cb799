#pragma once
// The application's shared OpenGL context: every window's scene graph and the video producer share
// their textures through it. Qt makes it inside QGuiApplication's constructor when
// Qt::AA_ShareOpenGLContexts is set before, and that is the longest step of a start: loading the
// driver and making a first context. This one is made on a thread of its own while the main thread
// goes on with the model and the QML, and installed before the first window is shown. That takes
// Qt's own setter of the shared context, which no public header declares; a build whose Qt does not
// link it lets Qt make the context in its constructor instead, and this class then does nothing.
#include <memory>
#include <thread>

class QOpenGLContext;

namespace pellora::ui {

class SharedOpenGLContext {
public:
    // Before the QGuiApplication: without Qt's setter, asks Qt to make the shared context itself.
    static void prepareApplication();
    // Whether the context is made on a thread of its own (Qt's setter links), not by Qt.
    static bool madeInBackground();

    // Starts making the context. After the QGuiApplication, on its thread.
    SharedOpenGLContext();
    // Uninstalls and destroys it: once every window and every context that shares with it is gone.
    ~SharedOpenGLContext();
    SharedOpenGLContext(const SharedOpenGLContext&) = delete;
    SharedOpenGLContext& operator=(const SharedOpenGLContext&) = delete;

    // Waits for the context, then makes it the application's shared context. Before any window is
    // shown; once is enough. Qt::AA_ShareOpenGLContexts then stays unset (Qt refuses it once the
    // application is made): it only matters to widgets, and QOpenGLContext::globalShareContext()
    // is what Qt Quick and the video producer read.
    void install();
    // Whether the context could be made: false where the display offers no OpenGL, and then no
    // window can draw. After install().
    bool isValid() const;

private:
    std::thread m_maker;
    std::unique_ptr<QOpenGLContext> m_context;
    bool m_installed = false;
};

}  // namespace pellora::ui
