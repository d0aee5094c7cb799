#pragma once
// The five fixed sample titles of the component gallery (poster cards in their states: plain,
// in progress, downloading, watched, queued), built once per process and shared by every gallery.
// Main thread.

#include <vector>

#include <qqmlintegration.h>
#include <QObject>

#include "ui/models/DisplayModels.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

// The samples, in order "a" to "e"; made on first use under a one-time initialisation.
const std::vector<ui::PosterItem>& gallerySamples();

class GallerySamples : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::ui::PosterListModel* posters READ posters CONSTANT)
public:
    explicit GallerySamples(QObject* parent = nullptr);
    ui::PosterListModel* posters() const { return m_posters; }

private:
    ui::PosterListModel* m_posters;
};

}  // namespace pellora::app
