#pragma once
// A soft shadow under the glyphs of the Text it is put inside, drawn from a picture made on the
// processor, as the "shadow" image provider draws the shadows of shapes: no run-time effect, so no
// shader for the OpenGL driver to compile and no offscreen pass. It lays the text out as the Text
// does (its text, font, width, alignment, wrapping, line count, eliding and padding, followed as
// they change), blurs the glyphs' coverage by a Gaussian for `blur` points in `color`, and sits
// behind the glyphs, moved by the offsets. Main thread; the picture is made while the scene graph
// syncs, once for each change.

#include <qqmlintegration.h>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>

namespace pellora::ui {

class TextShadowItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TextShadow)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(double horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY lookChanged)
    Q_PROPERTY(double verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY lookChanged)
public:
    explicit TextShadowItem(QQuickItem* parent = nullptr);

    double blur() const { return m_blur; }
    void setBlur(double blur);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    double horizontalOffset() const { return m_horizontalOffset; }
    void setHorizontalOffset(double offset);
    double verticalOffset() const { return m_verticalOffset; }
    void setVerticalOffset(double offset);

    // The glyphs' coverage as laid out now, in the item's own coordinates at its own size: what the
    // shadow is blurred from.
    QImage shape() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void lookChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // What is laid out: the Text's properties as they last changed.
    struct Source {
        QString text;
        QFont font;
        double width = 0;
        double left = 0;  // the Text's padding
        double right = 0;
        double top = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
        int wrapMode = 0;  // a QTextOption::WrapMode
        int maximumLineCount = 0;
        Qt::TextElideMode elide = Qt::ElideNone;
    };
    static QImage coverage(const Source& source, QSize size, QPointF origin, double scale);

    Q_SLOT void sourceChanged();
    void follow(QQuickItem* text);
    int margin() const;

    double m_blur = 12;
    QColor m_color = QColor(0, 0, 0, 89);
    double m_horizontalOffset = 0;
    double m_verticalOffset = 2;
    Source m_source;
    QList<QMetaObject::Connection> m_connections;
};

}  // namespace pellora::ui
