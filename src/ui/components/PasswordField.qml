import QtQuick
import QtQuick.Controls.Fusion

// The one field a secret is typed into (API keys, tokens): it masks what is typed and keeps it from
// accessibility clients. Qt's accessibility layer reads an edit's `text` property for its value and
// its text, so this field's `text` stays empty; what is typed is `value`, and each edit reports the
// whole new value through `edited`. Clients see a password edit (the masking echo mode makes it
// one) named by `label`: once an assistive tool listens, Qt Quick reports no name for a password
// edit, and our accessible items read `label` in its place.
TextField {
    id: field

    property string label: ""
    property string value: ""
    signal edited(string value)

    // Shadows the control's own text for everyone who reads it by name; the control keeps the
    // characters, read back with getText.
    property string text: ""

    function held(): string { return field.getText(0, field.length) }
    function hold(secret: string): void {
        if (secret === field.held()) return
        field.remove(0, field.length)
        field.insert(0, secret)
    }

    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
    Accessible.name: field.label
    onValueChanged: field.hold(field.value)
    Component.onCompleted: field.hold(field.value)
    onTextEdited: field.edited(field.held())
}
