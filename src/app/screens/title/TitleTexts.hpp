#pragma once
// The two text helpers the title page's files share: a fixed English text in the user's language,
// and a stored UTF-8 text as a QString. Any thread.

#include <string>

#include <QString>

#include "ui/Localized.hpp"

namespace pellora::app::titletexts {

inline QString text(const char* english) { return ui::localized(english); }
inline QString qtext(const std::string& value) { return QString::fromStdString(value); }

}  // namespace pellora::app::titletexts
