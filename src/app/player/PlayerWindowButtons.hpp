#pragma once
// What the player window's own buttons and resize edges show and ask for: whether the buttons are
// shown (they fade with the controls) and whether that change is animated, whether the window is in
// full screen, and the close, minimise, full-screen and resize requests. The window controller
// keeps one up to date and answers its requests; a picture scene makes one that nothing answers.
// Main thread.

#include <qqmlintegration.h>
#include <QObject>

namespace pellora::app {

class PlayerWindowButtons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool buttonsVisible READ buttonsVisible WRITE setButtonsVisible NOTIFY buttonsVisibleChanged FINAL)
    Q_PROPERTY(bool buttonsAnimated READ buttonsAnimated WRITE setButtonsAnimated NOTIFY buttonsVisibleChanged FINAL)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setFullScreen NOTIFY isFullScreenChanged FINAL)

public:
    using QObject::QObject;

    bool buttonsVisible() const { return m_buttonsVisible; }
    bool buttonsAnimated() const { return m_buttonsAnimated; }
    bool isFullScreen() const { return m_fullScreen; }
    void setButtonsVisible(bool visible) { setButtons(visible, m_buttonsAnimated); }
    void setButtonsAnimated(bool animated) { setButtons(m_buttonsVisible, animated); }
    // Both at once, announced once.
    void setButtons(bool visible, bool animated);
    void setFullScreen(bool fullScreen);

    Q_INVOKABLE void closeWindow() { Q_EMIT closeRequested(); }
    Q_INVOKABLE void minimise() { Q_EMIT minimiseRequested(); }
    Q_INVOKABLE void toggleFullScreen() { Q_EMIT fullScreenToggleRequested(); }
    // `edge` and `crossEdge` are Qt::Edge values: a corner names its two edges, a side only one.
    Q_INVOKABLE void startResize(int edge, int crossEdge = 0) { Q_EMIT resizeRequested(edge | crossEdge); }

Q_SIGNALS:
    void buttonsVisibleChanged();
    void isFullScreenChanged();
    void closeRequested();
    void minimiseRequested();
    void fullScreenToggleRequested();
    // `edges` is a Qt::Edges value.
    void resizeRequested(int edges);

private:
    bool m_buttonsVisible = true;
    bool m_buttonsAnimated = false;
    bool m_fullScreen = false;
};

}  // namespace pellora::app
