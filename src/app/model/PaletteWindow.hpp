#pragma once
// What the command palette reads and changes of the main window: whether the palette is shown
// (hiding it), where a title its entries name opens, and the sidebar's visibility. The application
// model's face is `paletteWindowOf`. Main thread only; the signal is emitted there.

#include <QObject>
#include <QString>

namespace pellora::app {

class PaletteWindow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isShown() const = 0;
    virtual void hide() = 0;
    // Over Home (or no destination) the title's page replaces the pushed pages; elsewhere it goes
    // on top of them.
    virtual void openTitle(const QString& id) = 0;
    virtual void toggleSidebar() = 0;

Q_SIGNALS:
    void shownChanged();
};

}  // namespace pellora::app
