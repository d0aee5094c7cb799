#pragma once
// The application's fixed texts, looked up in the translation of the current locale with the
// English text as the key (the English text when there is none). Main thread or any thread.

#include <QString>

namespace pellora::ui {

QString localized(const char* english);

}  // namespace pellora::ui
