#pragma once
// The recent searches kept in "search.recent": a JSON array of strings, newest first, at most 8,
// no two equal when case is ignored (diacritics and width still count). Reading is lenient (any
// array of strings, as many as stored; anything else is an empty list); writing trims and caps.
// Pure; any thread.

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace pellora::app {

inline constexpr int kRecentSearchLimit = 8;

QStringList decodeRecentSearches(const std::string& stored);
// The stored text after `text` is recorded: `stored` itself when `text` is blank.
std::string recordRecentSearch(const std::string& stored, const QString& text);

}  // namespace pellora::app
