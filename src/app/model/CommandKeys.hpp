#pragma once
// The key sequences of the application's commands that texts name ("Press Ctrl+N …"), so a tip
// and its menu item show the same keys, and the one way a key sequence is written for people.
// Plain values; any thread.

#include <QKeySequence>
#include <QString>

namespace pellora::app::keys {

inline QKeySequence addToLibrary() { return QKeySequence(Qt::ControlModifier | Qt::Key_N); }
inline QKeySequence settings() { return QKeySequence(Qt::ControlModifier | Qt::Key_Comma); }
inline QKeySequence quit() { return QKeySequence(Qt::ControlModifier | Qt::Key_Q); }
inline QKeySequence commandPalette() { return QKeySequence(Qt::ControlModifier | Qt::Key_K); }
inline QKeySequence toggleSidebar() { return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_S); }
inline QKeySequence componentGallery() { return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_G); }

// "Ctrl+K", "Ctrl+Alt+S", "Ctrl+,".
inline QString label(const QKeySequence& sequence) { return sequence.toString(QKeySequence::NativeText); }

}  // namespace pellora::app::keys
