#pragma once
// Text crossing between the rest of the system, which keeps UTF-8 in std::string, and Qt's QString.
// The fixed English texts the screens show go through ui::localized instead. Pure; any thread.

#include <string>
#include <string_view>

#include <QString>

namespace pellora::ui {

inline QString qtext(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace pellora::ui
