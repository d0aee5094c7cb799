import QtQuick
import QtQuick.Window
import Pellora.Ui

// A top-level window in the current look (light or dark): its surface, and the palette from which the standard
// controls inside it (fields, switches, pickers, sliders, menus and their popups) take their
// colours, so none of them needs colours of its own.
Window {
    color: Tokens.windowBackground

    palette.window: Tokens.controlFill
    palette.windowText: Tokens.primary
    palette.base: Tokens.fieldFill
    palette.alternateBase: Tokens.controlFill
    palette.text: Tokens.primary
    palette.button: Tokens.controlFill
    palette.buttonText: Tokens.primary
    palette.brightText: Tokens.primary
    palette.placeholderText: Tokens.secondary
    palette.highlight: Tokens.accent
    palette.highlightedText: Tokens.primary
    palette.link: Tokens.accent
    palette.toolTipBase: Tokens.controlFill
    palette.toolTipText: Tokens.primary
    // The Basic style fills a switch that is on and a slider's travelled part with `dark`, a switch
    // that is off and a groove with `midlight`, a menu's current row with `light`.
    palette.dark: Tokens.accent
    palette.midlight: Tokens.controlTrack
    palette.mid: Tokens.controlBorder
    palette.light: Tokens.controlBorder
    palette.shadow: Tokens.shadow

    palette.disabled.windowText: Tokens.tertiary
    palette.disabled.text: Tokens.tertiary
    palette.disabled.buttonText: Tokens.tertiary
    palette.disabled.dark: Tokens.controlTrack
    palette.disabled.highlight: Tokens.controlBorder
}
