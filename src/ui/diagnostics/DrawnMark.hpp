#pragma once
// Marks the performance log with `label` once, when the first frame that shows what `ready` stands
// for (true) has been swapped to the screen, and then signals `drawn` on the main thread. The frame
// counted is one synchronised after `ready` turned true, so a frame already on its way does not
// count. With the performance log off, `drawn` still comes, after the next frame. Main thread
// only, but for the render thread's two connections it makes.

#include <atomic>
#include <memory>

#include <qqmlintegration.h>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

namespace pellora::ui {

class DrawnMark : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    // True once the frame has been swapped.
    Q_PROPERTY(bool done READ done NOTIFY drawn)
public:
    explicit DrawnMark(QQuickItem* parent = nullptr);
    ~DrawnMark() override;

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    bool ready() const { return m_ready; }
    void setReady(bool ready);
    bool done() const { return m_done; }

Q_SIGNALS:
    void labelChanged();
    void readyChanged();
    void drawn();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // What the render thread reads and writes while a frame is awaited.
    struct Watch {
        std::string label;
        std::atomic<bool> synchronised{false};
        std::atomic<bool> swapped{false};
    };

    void arm();
    void disarm();
    void finish();

    QString m_label;
    bool m_ready = false;
    bool m_done = false;
    QPointer<QQuickWindow> m_window;
    std::shared_ptr<Watch> m_watch;
    QMetaObject::Connection m_synchronised;
    QMetaObject::Connection m_swapped;
};

}  // namespace pellora::ui
