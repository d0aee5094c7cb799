import QtQuick
import Pellora.Ui

// The primary play control: a title and a symbol in the play look. `context` (what will play)
// becomes the accessible hint; none leaves it empty. Activating it emits clicked().
PelloraButton {
    property string title: ""
    // Spoken after the name; "" for none.
    property string context: ""

    buttonStyle: ButtonStyle.Play
    text: title
    Accessible.description: context
}
