/*
 * Builds a title from loosely filled fields, copying what matches in type and deriving defaults
 * for the rest.
 */
#include "core/library/Title.hpp"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

// Copies every field that has the same type in both forms, column by column.
template <std::size_t... I>
void copySameTypedFields(Title& to, Title::Fields& from, std::index_sequence<I...>) {
    constexpr auto toColumns = Title::columns();
    constexpr auto fromColumns = Title::Fields::columns();
    const auto copy = [](auto& target, auto& source) {
        // Fields whose type differs between the two forms, such as the optional sort title, are
        // skipped and left to `make`. Columns are paired by position, so both lists must keep the
        // same order.
        if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::decay_t<decltype(source)>>) {
            target = std::move(source);
        }
    };
    (copy(to.*(std::get<I>(toColumns).member), from.*(std::get<I>(fromColumns).member)), ...);
}

}  // namespace

Title Title::make(Fields f) {
    Title t;
    copySameTypedFields(t, f, std::make_index_sequence<std::tuple_size_v<decltype(Title::columns())>>{});
    // Runs after the copy, since the default is made from `t.title`.
    t.sortTitle = f.sortTitle ? std::move(*f.sortTitle) : defaultSortTitle(t.title);
    t.monitorMode = f.monitorMode.value_or(t.kind == TitleKind::movie ? MonitorMode::movieOnly : MonitorMode::all);
    if (!t.seriesType && t.kind == TitleKind::series) t.seriesType = SeriesType::standard;
    return t;
}

std::string Title::defaultSortTitle(std::string_view title) {
    std::string lowered = base::toLower(title);
    // The trailing space keeps "Another" whole. At most one article goes: "The Quiet Harbor"
    // becomes "quiet harbor".
    for (std::string_view article : {"the ", "an ", "a "}) {
        if (std::string_view(lowered).starts_with(article)) {
            return lowered.substr(article.size());
        }
    }
    return lowered;
}

}  // namespace pellora::core
