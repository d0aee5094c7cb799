#pragma once
// What the home page reads and loads: the shelves of the last load, whether one has answered, and
// the load itself (joined while one runs). The application model's face is `homeShelvesOf`. Main
// thread only; the signals are emitted there.

#include <vector>

#include <QObject>

#include <asio/awaitable.hpp>

#include "ui/models/ShelfListModel.hpp"

namespace pellora::app {

class HomeShelves : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<ui::ShelfModel>& shelves() const = 0;
    virtual bool didLoad() const = 0;
    virtual asio::awaitable<void> load() = 0;

Q_SIGNALS:
    void shelvesChanged();
    void didLoadChanged();
};

}  // namespace pellora::app
