#pragma once
// Expected catalogue texts, written with " . " where the library's lines show a middle dot.

#include <QString>

namespace pellora::test {

inline QString dot(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral(" . "), QStringLiteral(" \u00B7 "));
}

}  // namespace pellora::test
