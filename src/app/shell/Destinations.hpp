#pragma once
// The main window's navigation rules as plain values: the one table of the screens the shell
// shows, which of them the detail column shows for a sidebar destination (and under which
// identity, so Movies and TV Shows are two screens with their own state) and how the navigation
// stack follows the model's path. Pure; any thread.

#include <optional>
#include <span>
#include <vector>

#include <QObject>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include "app/model/SidebarItem.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::app {

struct ScreenParts;

// A view the shell shows with a model of its own: its identity (what the shell asks for), the
// sidebar destination it stands for, where its QML lives (none for a settings pane, which the
// settings window lays out itself), the kind of title a library screen lists, and the entry that
// builds its model from the shell's parts.
struct ScreenRow {
    using Entry = QObject* (*)(const ScreenParts&, QObject* owner);

    const char16_t* identity;
    std::optional<SidebarItem> sidebar;
    const char* path;  // below qrc:/Pellora/App/
    std::optional<ui::MediaKind> libraryKind;
    Entry make;
};
std::span<const ScreenRow> screenRows();
// The row of `identity`, or none.
const ScreenRow* screenRow(QStringView identity);

// The screen of a destination: where its QML lives, its identity and, for the library screens,
// the kind of title it lists.
struct Destination {
    QString identity;  // "home", "discover", "library.movie", "library.series", …
    QUrl url;
    std::optional<ui::MediaKind> libraryKind;

    friend bool operator==(const Destination&, const Destination&) = default;
};

// The root screen for a selection; none selects the home screen.
Destination destinationFor(std::optional<SidebarItem> selection);
// The page pushed for each id on the path.
QUrl titlePageUrl();
// The overlay over the whole main window (it draws itself only while the palette is shown) and the
// add-title sheet's content.
QUrl paletteUrl();
QUrl addTitleSheetUrl();
// A person's filmography sheet, whichever screen presents it.
QUrl personSheetUrl();
// The card the player window shows first, while a stream is prepared.
QUrl playerCardUrl();
// The properties the card is drawn with ahead of the first play: a title, a status line and a
// generated artwork, so its texts and its blurred artwork are both drawn.
QVariantMap playerCardRehearsal();
// The views a person is likely to open next from any screen, most likely first: the library, a
// title page, the player's card, the other destinations, the sheets and the player window's views.
// Each once.
std::vector<QUrl> viewsAhead();

// What turns the pages the stack shows into the pages of the path: pop `pop` pages then push
// `push`, or (`rebuild`) drop every pushed page and push the whole path.
struct StackTransition {
    int pop = 0;
    QStringList push;
    bool rebuild = false;

    friend bool operator==(const StackTransition&, const StackTransition&) = default;
};
StackTransition stackTransition(const QStringList& shown, const QStringList& path);

}  // namespace pellora::app
