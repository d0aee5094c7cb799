#pragma once
// Draws one artwork to fill its bounds: the drawn placeholder (two gradients, a highlight, the
// symbol and a bottom shade), or for a remote artwork the placeholder until a blurred preview and
// then the decoded image arrive from the image pipeline. Reloads only when the address, the
// 64-pixel size bucket or the residency of images changes. Main thread.

#include <optional>

#include <qqmlintegration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>

#include "ui/ViewTask.hpp"

namespace pellora::ui {

class ImagePipeline;

struct PlaceholderColours {
    double baseHue;
    double secondHue;
    bool even;
};
PlaceholderColours placeholderColours(double hue, qint64 variant);

// Where the placeholder's symbol (of its own size `symbol`) is drawn: fitted into `area` less 10
// points on every side, at 0.55 of that, about its centre; an empty `area` is the whole `bounds`.
QRectF placeholderSymbolRect(const QRectF& bounds, const QRectF& area, QSizeF symbol);

class ArtworkItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY placeholderChanged)
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY placeholderChanged)
    Q_PROPERTY(int variant READ variant WRITE setVariant NOTIFY placeholderChanged)
    Q_PROPERTY(QSizeF targetSize READ targetSize WRITE setTargetSize NOTIFY targetSizeChanged)
    Q_PROPERTY(bool resident READ resident WRITE setResident NOTIFY residentChanged)
    Q_PROPERTY(bool showsImage READ showsImage NOTIFY imageChanged)
    // Corners rounded by this radius, in points; 0 draws a plain rectangle.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Drawn blurred by this radius, in points (on the processor, as the pre-roll card's backdrop);
    // 0 draws it sharp. Not combined with rounded corners.
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY blurChanged)
    // The part of the item, in its own coordinates, the placeholder's symbol is centred in: a view
    // that shows only part of its artwork keeps the symbol within what is seen. Empty: all of it.
    Q_PROPERTY(QRectF symbolArea READ symbolArea WRITE setSymbolArea NOTIFY symbolAreaChanged)
public:
    explicit ArtworkItem(QQuickItem* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);
    double hue() const { return m_hue; }
    void setHue(double hue);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    int variant() const { return m_variant; }
    void setVariant(int variant);
    QSizeF targetSize() const { return m_targetSize; }
    void setTargetSize(QSizeF size);
    bool resident() const { return m_resident; }
    void setResident(bool resident);
    bool showsImage() const { return m_image.has_value(); }
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double blur() const { return m_blur; }
    void setBlur(double blur);
    QRectF symbolArea() const { return m_symbolArea; }
    void setSymbolArea(const QRectF& area);
    // Where the placeholder's symbol is drawn now, in item coordinates (empty without a symbol).
    Q_INVOKABLE QRectF symbolRect() const;

    void paint(QPainter* painter) override;

    // The pipeline the items load through (the shared one unless replaced; screenshots use their own).
    static void setPipeline(ImagePipeline* pipeline);

Q_SIGNALS:
    void urlChanged();
    void placeholderChanged();
    void targetSizeChanged();
    void residentChanged();
    void imageChanged();
    void radiusChanged();
    void blurChanged();
    void symbolAreaChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    QSizeF drawnSize() const;
    double scale() const;
    void reload();
    asio::awaitable<void> run(QUrl url, QSizeF pixels);
    void paintContent(QPainter* painter, const QRectF& rect) const;
    void paintPlaceholder(QPainter* painter, const QRectF& rect) const;

    QUrl m_url;
    double m_hue = 0;
    QString m_symbol;
    int m_variant = 0;
    QSizeF m_targetSize;
    bool m_resident = true;
    double m_radius = 0;
    double m_blur = 0;
    QRectF m_symbolArea;
    std::optional<QImage> m_image;
    std::optional<QImage> m_preview;
    ViewTask m_task;
};

}  // namespace pellora::ui
