#pragma once
// An artwork as QML draws it (ArtworkView): the image address, empty for drawn art, and the
// placeholder's hue, symbol and variant. A value; any thread.

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "ui/models/DisplayModels.hpp"

namespace pellora::ui {

struct ArtworkValue {
    Q_GADGET
    QML_VALUE_TYPE(artworkValue)
    Q_PROPERTY(QUrl url MEMBER url)
    Q_PROPERTY(double hue MEMBER hue)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(int variant MEMBER variant)
public:
    QUrl url;
    double hue = 0;
    QString symbol;
    // The placeholder's variant, held within int (QML has no 64-bit integer).
    int variant = 0;

    static ArtworkValue of(const Artwork& artwork);
    friend bool operator==(const ArtworkValue&, const ArtworkValue&) = default;
};

// The artwork as a QML value.
QVariant artworkValue(const Artwork& artwork);

}  // namespace pellora::ui
