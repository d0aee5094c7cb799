#pragma once
// One shelf for a shelf row: its heading fields, each notifying on its own and only on change,
// and its posters as a keyed list model that changes in place. Main thread.

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include "ui/models/DisplayModels.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::ui {

class ShelfViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shelves are filled by view models")
    Q_PROPERTY(QString shelfId READ shelfId NOTIFY shelfIdChanged FINAL)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged FINAL)
    // The subtitle, read only while `hasSubtitle` holds.
    Q_PROPERTY(bool hasSubtitle READ hasSubtitle NOTIFY subtitleChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitleText NOTIFY subtitleChanged FINAL)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged FINAL)
    Q_PROPERTY(bool showsSeeAll READ showsSeeAll NOTIFY showsSeeAllChanged FINAL)
    Q_PROPERTY(pellora::ui::PosterListModel* items READ items CONSTANT FINAL)
public:
    explicit ShelfViewModel(QObject* parent = nullptr);

    void setShelf(ShelfModel shelf);

    QString shelfId() const { return m_shelf.id; }
    QString title() const { return m_shelf.title; }
    // Undefined when the shelf has no subtitle.
    QVariant subtitle() const { return m_shelf.subtitle ? QVariant(*m_shelf.subtitle) : QVariant(); }
    bool hasSubtitle() const { return m_shelf.subtitle.has_value(); }
    QString subtitleText() const { return m_shelf.subtitle.value_or(QString()); }
    bool wide() const { return m_shelf.style == ShelfStyle::wide; }
    bool showsSeeAll() const { return m_shelf.showsSeeAll; }
    PosterListModel* items() const { return m_items; }

Q_SIGNALS:
    void shelfIdChanged();
    void titleChanged();
    void subtitleChanged();
    void wideChanged();
    void showsSeeAllChanged();

private:
    ShelfModel m_shelf;
    PosterListModel* m_items;
};

}  // namespace pellora::ui
