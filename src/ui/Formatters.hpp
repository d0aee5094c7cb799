#pragma once
// Locale-aware display formatting shared by the views (the application's current locale, which
// follows QLocale's default). Main thread or any thread; no state.

#include <QString>

namespace pellora::ui::formatters {

// A fraction (1.0 is one hundred per cent) as a whole percentage: 0.42 reads "42%".
QString percent(double fraction);

}  // namespace pellora::ui::formatters
