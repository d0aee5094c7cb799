/*
 * Takes a new shelf in place, updates its posters, then announces only the heading fields that
 * differ.
 */
#include "ui/models/ShelfViewModel.hpp"

namespace pellora::ui {

ShelfViewModel::ShelfViewModel(QObject* parent) : QObject(parent), m_items(new PosterListModel(this)) {}

void ShelfViewModel::setShelf(ShelfModel shelf) {
    // Stored before any signal, so a slot that reads any getter already sees the whole new shelf.
    ShelfModel old = std::exchange(m_shelf, std::move(shelf));
    m_items->setItems(m_shelf.items);
    if (old.id != m_shelf.id) Q_EMIT shelfIdChanged();
    if (old.title != m_shelf.title) Q_EMIT titleChanged();
    if (old.subtitle != m_shelf.subtitle) Q_EMIT subtitleChanged();
    if (old.style != m_shelf.style) Q_EMIT wideChanged();
    if (old.showsSeeAll != m_shelf.showsSeeAll) Q_EMIT showsSeeAllChanged();
}

}  // namespace pellora::ui
