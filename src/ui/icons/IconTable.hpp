#pragma once
// The symbol names the views use, each mapped to one SVG of the bootstrap-icons package (with the
// number a few carry inside, such as the skip buttons' "10"), and the image provider
// ("image://icon/<name>?color=<#rrggbb>") that draws them tinted. A name is only ever
// looked up in this fixed table: it never becomes part of a path. Any thread.

#include <optional>
#include <string_view>
#include <vector>

#include <QColor>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

namespace pellora::ui::icons {

// The folder of the bootstrap-icons SVGs.
QString iconFolder();
// The SVG file of a symbol, or absent for a name the table lacks.
std::optional<QString> fileFor(std::string_view symbol);
std::vector<std::string_view> knownSymbols();
// The text drawn inside a symbol's picture ("10" for "gobackward.10"); absent for most.
std::optional<QString> captionFor(std::string_view symbol);

// The provider's address of `symbol` tinted `color`, as every view asks for it: the colour as
// "#rrggbb" ("#aarrggbb" when not opaque), percent-encoded. Empty for an empty symbol.
QUrl iconSource(const QString& symbol, const QColor& color);

class IconProvider final : public QQuickImageProvider {
public:
    IconProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace pellora::ui::icons
