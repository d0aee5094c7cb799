#pragma once
// The values every screen describes what it draws in: one title on a poster, card, row or header
// (PosterItem), its artwork, kind, watch progress, availability and file quality, a shelf of
// titles and an action offered on a poster. Plain values: any thread builds, copies and compares
// them; equality covers every stored field (doubles compare as floating-point numbers, so NaN is
// unequal to itself and -0.0 equals 0.0).

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace pellora::ui {

enum class MediaKind { movie, series };
inline constexpr MediaKind kAllMediaKinds[] = {MediaKind::movie, MediaKind::series};
std::optional<MediaKind> mediaKindFromRaw(std::string_view raw);
QString rawValue(MediaKind kind);

struct Quality {
    enum class Resolution : int { sd = 480, hd720 = 720, hd1080 = 1080, uhd = 2160 };

    Resolution resolution = Resolution::hd1080;
    bool hdr = false;
    bool remux = false;

    static std::optional<Resolution> resolutionFromRaw(std::int64_t lines);
    static const Quality p720;
    static const Quality p1080;
    static const Quality uhd;
    static const Quality uhdHDR;

    friend bool operator==(const Quality&, const Quality&) = default;
};

constexpr int rawValue(Quality::Resolution r) { return static_cast<int>(r); }
constexpr auto operator<=>(Quality::Resolution a, Quality::Resolution b) { return rawValue(a) <=> rawValue(b); }

enum class Availability { local, queued, downloading, importing, missing, unaired };
constexpr bool isActive(Availability a) {
    return a == Availability::queued || a == Availability::downloading || a == Availability::importing;
}

// How far the user has watched: unwatched, in progress at a fraction, or watched.
class WatchState {
public:
    enum class Kind { unwatched, inProgress, watched };

    static WatchState unwatched() { return WatchState(Kind::unwatched, 0); }
    static WatchState inProgress(double fraction) { return WatchState(Kind::inProgress, fraction); }
    static WatchState watched() { return WatchState(Kind::watched, 0); }

    Kind kind() const { return m_kind; }
    std::optional<double> fraction() const {
        if (m_kind == Kind::inProgress) return m_fraction;
        return std::nullopt;
    }

    friend bool operator==(const WatchState& a, const WatchState& b) {
        if (a.m_kind != b.m_kind) return false;
        return a.m_kind != Kind::inProgress || a.m_fraction == b.m_fraction;
    }

private:
    WatchState(Kind kind, double fraction) : m_kind(kind), m_fraction(fraction) {}
    Kind m_kind;
    double m_fraction;
};

// Drawn artwork in place of an image that is missing or still loading.
struct PlaceholderArt {
    double hue = 0;  // a fraction of a full turn of the colour wheel
    QString symbol;  // a symbol name of the icon table ("film", "tv")
    std::int64_t variant = 0;

    friend bool operator==(const PlaceholderArt&, const PlaceholderArt&) = default;
};

// What to draw for a poster, backdrop or still: drawn art, or a remote image with drawn art shown
// until it loads (and instead of it when the load fails).
class Artwork {
public:
    static Artwork generated(PlaceholderArt art) { return Artwork(std::nullopt, std::move(art)); }
    static Artwork remote(QUrl url, PlaceholderArt placeholder) {
        return Artwork(std::move(url), std::move(placeholder));
    }

    bool isRemote() const { return m_url.has_value(); }
    const std::optional<QUrl>& url() const { return m_url; }
    const PlaceholderArt& placeholder() const { return m_placeholder; }

    friend bool operator==(const Artwork&, const Artwork&) = default;

private:
    Artwork(std::optional<QUrl> url, PlaceholderArt art) : m_url(std::move(url)), m_placeholder(std::move(art)) {}
    std::optional<QUrl> m_url;
    PlaceholderArt m_placeholder;
};

// One title as every poster, card, row and header draws it. `spokenState` is composed when the
// item is built and does not follow later changes of the fields.
struct PosterItem {
    struct Fields {
        QString id;
        MediaKind kind = MediaKind::movie;
        QString title;
        QString subtitle;
        std::int64_t year = 0;
        QDateTime addedAt;
        Artwork poster = Artwork::generated({});
        std::optional<Artwork> backdrop;  // absent: the poster
        WatchState watch = WatchState::unwatched();
        Availability availability = Availability::missing;
        std::optional<double> downloadFraction;
        std::optional<Quality> quality;
        std::vector<QString> genres;
        bool isInLibrary = false;
    };

    explicit PosterItem(Fields fields);

    QString id;
    MediaKind kind;
    QString title;
    QString subtitle;
    std::int64_t year;
    QDateTime addedAt;
    Artwork poster;
    Artwork backdrop;
    WatchState watch;
    Availability availability;
    std::optional<double> downloadFraction;
    std::optional<Quality> quality;
    std::vector<QString> genres;
    bool isInLibrary;

    const QString& spokenState() const { return m_spokenState; }

    friend bool operator==(const PosterItem&, const PosterItem&) = default;

private:
    QString m_spokenState;
};

// The spoken state of a title: subtitle, availability phrase and watch phrase joined by ", ".
QString composeSpokenState(const QString& subtitle, Availability availability, std::optional<double> downloadFraction,
                           const WatchState& watch);

enum class ShelfStyle { poster, wide };

struct ShelfModel {
    QString id;
    QString title;
    std::optional<QString> subtitle;
    ShelfStyle style = ShelfStyle::poster;
    std::vector<PosterItem> items;
    bool showsSeeAll = false;

    friend bool operator==(const ShelfModel&, const ShelfModel&) = default;
};

// One action of a poster's context menu. The handler runs on the main thread. No equality.
struct PosterAction {
    QString id;
    QString title;
    QString systemImage;
    bool isDestructive = false;
    std::function<void()> handler;
};

// The localised spoken text of a quality: "1080p", "4K", then " HDR" and " remux" when set.
QString spokenQualityLabel(const Quality& quality);
// The badge text of a quality: "1080p" or "4K", then "HDR" and "REMUX", joined by single spaces.
QString qualityBadgeText(const Quality& quality);

}  // namespace pellora::ui
