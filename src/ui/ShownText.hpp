#pragma once
// The one display-time pass over failure texts: everything shown on screen or copied from it as an
// error (the error banner's message and details, the empty state's message, a notice's title and
// detail, the player's failure, an activity row's failure) goes through it, whoever built the
// text, so that no address credential, API key, pass key, token or password reaches the screen.
// Pure; any thread.

#include <optional>

#include <QString>

namespace pellora::ui {

QString redactedForDisplay(const QString& text);
std::optional<QString> redactedForDisplay(const std::optional<QString>& text);

}  // namespace pellora::ui
