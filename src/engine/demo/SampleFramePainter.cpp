/*
 * Paints a clip's frames in software into a BGRA picture the caller supplies, using FreeType only
 * to rasterise the captions. Construction opens the fonts and renders the two captions that stay
 * the same. Each paint call then stores the picture's address and stride, covers the picture with
 * an opaque gradient, and blends the rectangles and finally the text over it. Text passes through
 * a font's glyph cache into an alpha mask with a blurred copy, and both are composited at the pen
 * position. The stored picture pointer, the column scratch row and the font's last advance are
 * shared between calls, so one painter cannot paint two frames at once.
 */
#include "engine/demo/SampleFramePainter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

namespace pellora::engine {

namespace {

using SampleVideoGenerator::GeneratorError;

// Both fonts are opened by absolute path while the painter is constructed; if either is absent
// there, construction throws.
constexpr const char* kSansBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kMonoBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

constexpr RgbColour kTopColour{0.05, 0.06, 0.10};
// Painted left to right. paint() divides the width by a literal 7, so the number of entries and
// that divisor must change together.
constexpr std::array<RgbColour, 7> kBarColours{{
    {0.75, 0.75, 0.75},
    {0.75, 0.75, 0},
    {0, 0.75, 0.75},
    {0, 0.75, 0},
    {0.75, 0, 0.75},
    {0.75, 0, 0},
    {0, 0, 0.75},
}};
constexpr RgbColour kWhite{1, 1, 1};
constexpr RgbColour kSquareColour{1.0, 0.8, 0.1};
// The square and the marker are sized in pixels, so unlike the captions they do not grow with the
// picture.
constexpr double kSquareSide = 56;
constexpr double kMarkerWidth = 24;

// The caption shadow: two pixels below the text, blurred by about six pixels, black at 0.8.
constexpr int kShadowDrop = 2;
// The box widths are 7, 7 and 5 pixels, with variances 4, 4 and 2; together that is 10, a standard
// deviation of about 3.2 pixels.
constexpr std::array<int, 3> kShadowBoxRadii{3, 3, 2};  // three box passes approximate a Gaussian
constexpr double kShadowAlpha = 0.8;
// Must be at least the sum of the blur radii, 3 + 3 + 2 = 8, or the shadow would be cut off at the
// mask's edge.
constexpr int kMaskPadding = 10;  // room for the blur around the glyphs

// Clamps before scaling, so an out-of-range channel saturates instead of wrapping: 0.75 gives 191,
// and 1.2 gives 255.
std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Coverage of the pixel [index, index + 1) by the span [from, to).
double coverage(int index, double from, double to) {
    // For pixel 2 and the span from 2.25 to 5 this is 3 - 2.25 = 0.75. A span that misses the
    // pixel gives a negative difference, which becomes 0.
    return std::max(0.0, std::min(to, index + 1.0) - std::max(from, static_cast<double>(index)));
}

// An alpha mask (0 to 1) with the pen origin of its text at (originX, baselineRow), rows top-down.
struct TextMask {
    int width = 0;
    int height = 0;
    int originX = 0;
    int baselineRow = 0;
    std::vector<float> alpha;
    std::vector<float> shadow;  // the blurred mask
};

// A copy of one rendered glyph, needed because FreeType reuses the face's glyph slot on the next
// load. The coverage rows are top-down and tightly packed, whatever the layout of the source
// bitmap.
struct Glyph {
    int left = 0;  // from the pen position to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> coverage;
    long advance = 0;  // 26.6 fixed point
};

void boxBlur(std::vector<float>& values, int width, int height, int radius) {
    std::vector<float> line(static_cast<std::size_t>(std::max(width, height)));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    auto pass = [&](int count, int length, auto at) {
        for (int c = 0; c < count; ++c) {
            float sum = 0;
            // Primes the sum with the values ahead of the first window's leading edge; the loop
            // below adds that edge itself. The bound keeps lines shorter than the radius within
            // range.
            for (int k = 0; k < std::min(radius, length); ++k) sum += at(c, k);
            for (int k = 0; k < length; ++k) {
                if (k + radius < length) sum += at(c, k + radius);
                line[static_cast<std::size_t>(k)] = sum * scale;
                if (k - radius >= 0) sum -= at(c, k - radius);
            }
            // Written back only once the line is complete, since the running sum still has to
            // subtract the unblurred values.
            for (int k = 0; k < length; ++k) at(c, k) = line[static_cast<std::size_t>(k)];
        }
    };
    pass(height, width, [&](int row, int col) -> float& {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)];
    });
    pass(width, height, [&](int col, int row) -> float& {
        return values[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col)];
    });
}

class Font {
public:
    Font(FT_Library library, const char* path, double pixelSize) {
        if (const FT_Error error = FT_New_Face(library, path, 0, &m_face)) {
            throw GeneratorError::writerFailed(fmt::format("cannot load the font {} (FreeType error {})", path, error));
        }
        // FreeType takes 26.6 fixed point, 64 units to the pixel, and at 72 dpi a point equals a
        // pixel. A 720-row picture gives the title 0.075 x 720 = 54 pixels, passed as 3456.
        const auto size = static_cast<FT_F26Dot6>(std::lround(std::max(pixelSize, 1.0) * 64.0));
        if (const FT_Error error = FT_Set_Char_Size(m_face, 0, size, 72, 72)) {
            // The destructor does not run when the constructor throws, so the face has to be
            // released here.
            FT_Done_Face(m_face);
            throw GeneratorError::writerFailed(fmt::format("cannot size the font {} (FreeType error {})", path, error));
        }
        // The face's metrics are in font units; y_scale turns them into 26.6 pixels. FreeType's
        // descender is normally negative, so its sign is flipped below to give a distance under
        // the baseline.
        m_ascent = static_cast<double>(FT_MulFix(m_face->ascender, m_face->size->metrics.y_scale)) / 64.0;
        m_descent = -static_cast<double>(FT_MulFix(m_face->descender, m_face->size->metrics.y_scale)) / 64.0;
    }
    ~Font() { FT_Done_Face(m_face); }
    // A copy would release the same face twice.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The text laid out left to right on one line, with its blurred shadow.
    TextMask render(std::string_view utf8) {
        struct Placed {
            // Points into m_glyphs. Later insertions may rehash the map, but an unordered_map
            // keeps its elements where they are, so the pointer holds until drawing.
            const Glyph* glyph;
            int x;
        };
        std::vector<Placed> placed;
        long pen = 0;
        FT_UInt previous = 0;
        // Bounds of the inked pixels, y upward from the baseline. The first inked glyph replaces
        // the zeros; text without ink keeps them and yields a blank mask of 20 by 20 pixels, just
        // the padding.
        int minX = 0, maxX = 0, maxTop = 0, minBottom = 0;
        bool any = false;
        base::forEachScalar(utf8, [&](char32_t scalar, std::size_t, std::size_t) {
            const FT_UInt index = FT_Get_Char_Index(m_face, scalar);
            // Index 0 is the font's missing-glyph shape, which takes no part in kerning on either
            // side.
            if (previous != 0 && index != 0 && FT_HAS_KERNING(m_face)) {
                FT_Vector kerning{};
                if (FT_Get_Kerning(m_face, previous, index, FT_KERNING_UNFITTED, &kerning) == 0) pen += kerning.x;
            }
            const Glyph& glyph = this->glyph(index);
            // The pen stays in 26.6 units and is rounded only for placing, so rounding errors do
            // not add up along the line.
            const int x = static_cast<int>(std::lround(static_cast<double>(pen) / 64.0)) + glyph.left;
            if (glyph.width > 0 && glyph.rows > 0) {
                if (!any) {
                    minX = x, maxX = x + glyph.width, maxTop = glyph.top, minBottom = glyph.top - glyph.rows;
                    any = true;
                } else {
                    minX = std::min(minX, x), maxX = std::max(maxX, x + glyph.width);
                    maxTop = std::max(maxTop, glyph.top), minBottom = std::min(minBottom, glyph.top - glyph.rows);
                }
                // Glyphs without ink, such as a space, are not placed but still advance the pen
                // below.
                placed.push_back({&glyph, x});
            }
            pen += glyph.advance;
            previous = index;
        });
        m_lastAdvance = static_cast<double>(pen) / 64.0;

        TextMask mask;
        mask.width = maxX - minX + 2 * kMaskPadding;
        mask.height = maxTop - minBottom + 2 * kMaskPadding;
        // Shifts the leftmost ink to column 10: with minX = -2 the origin is 12, and the glyph at
        // x = -2 lands on 12 - 2 = 10.
        mask.originX = kMaskPadding - minX;
        mask.baselineRow = kMaskPadding + maxTop;
        mask.alpha.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0.0f);
        for (const Placed& p : placed) {
            const Glyph& g = *p.glyph;
            const int left = mask.originX + p.x;
            const int top = mask.baselineRow - g.top;
            for (int row = 0; row < g.rows; ++row) {
                float* out = &mask.alpha[static_cast<std::size_t>(top + row) * static_cast<std::size_t>(mask.width) +
                                         static_cast<std::size_t>(left)];
                const std::uint8_t* in = &g.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(g.width)];
                // Takes the larger value where neighbouring glyphs overlap, so coverage never
                // exceeds 1 and overlaps do not darken.
                for (int col = 0; col < g.width; ++col) out[col] = std::max(out[col], in[col] / 255.0f);
            }
        }
        mask.shadow = mask.alpha;
        for (const int radius : kShadowBoxRadii) boxBlur(mask.shadow, mask.width, mask.height, radius);
        return mask;
    }

    double ascent() const noexcept { return m_ascent; }
    double descent() const noexcept { return m_descent; }
    // The advance width of the text last rendered, in pixels.
    double lastAdvance() const noexcept { return m_lastAdvance; }

private:
    // Rasterises a glyph on first use and returns the cached copy afterwards. A failed load is
    // cached too, as an empty glyph with no advance, so it is skipped in the text and not tried
    // again.
    const Glyph& glyph(FT_UInt index) {
        if (const auto found = m_glyphs.find(index); found != m_glyphs.end()) return found->second;
        Glyph glyph;
        if (FT_Load_Glyph(m_face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
            const FT_GlyphSlotRec* slot = m_face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            glyph.advance = slot->advance.x;
            // Any other bitmap format leaves the glyph without ink but with its advance, so the
            // spacing of the text survives.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.buffer != nullptr) {
                glyph.left = slot->bitmap_left;
                glyph.top = slot->bitmap_top;
                glyph.width = static_cast<int>(bitmap.width);
                glyph.rows = static_cast<int>(bitmap.rows);
                glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
                for (int row = 0; row < glyph.rows; ++row) {
                    // A negative pitch stores the rows bottom-up.
                    const int source = bitmap.pitch >= 0 ? row : glyph.rows - 1 - row;
                    const std::uint8_t* in =
                        bitmap.buffer + static_cast<std::ptrdiff_t>(source) * std::abs(bitmap.pitch);
                    // Copied row by row because the pitch may exceed the width.
                    std::copy_n(in, glyph.width,
                                &glyph.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width)]);
                }
            }
        }
        return m_glyphs.emplace(index, std::move(glyph)).first->second;
    }

    FT_Face m_face = nullptr;
    double m_ascent = 0;
    double m_descent = 0;
    double m_lastAdvance = 0;
    std::unordered_map<FT_UInt, Glyph> m_glyphs;
};

struct FreeTypeLibrary {
    FreeTypeLibrary() {
        if (const FT_Error error = FT_Init_FreeType(&handle)) {
            throw GeneratorError::writerFailed(fmt::format("cannot start FreeType (error {})", error));
        }
    }
    ~FreeTypeLibrary() { FT_Done_FreeType(handle); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library handle = nullptr;
};

// A caption's mask together with where its pen origin goes on the picture.
struct PlacedText {
    TextMask mask;
    int penX = 0;         // picture column of the pen origin
    int baselineRow = 0;  // picture row (top-down) of the baseline
};

}  // namespace

// Members are initialised in declaration order, and the initialisers depend on it: the fonts need
// the library, and place() reads the width and height as well as a finished font.
struct SampleFramePainter::Impl {
    explicit Impl(const SampleVideoGenerator::Spec& spec)
        : spec(spec),
          width(spec.width),
          height(spec.height),
          titleFont(library.handle, kSansBoldFont, 0.075 * spec.height),
          subtitleFont(library.handle, kSansBoldFont, 0.05 * spec.height),
          timeCodeFont(library.handle, kMonoBoldFont, 0.12 * spec.height),
          counterFont(library.handle, kSansBoldFont, 0.035 * spec.height),
          title(place(titleFont, base::toUpper(spec.title), 0.56)),
          subtitle(place(subtitleFont, spec.subtitle, 0.46)),
          columnCoverage(static_cast<std::size_t>(spec.width)) {}

    // Centred horizontally; the line's typographic box centred on c x height.
    PlacedText place(Font& font, std::string_view text, double c) const {
        // Rendering has to come first, because lastAdvance() reports whatever this font rendered
        // last.
        PlacedText placed{font.render(text)};
        const double x = width / 2.0 - font.lastAdvance() / 2.0;
        const double baselineY = c * height - (font.ascent() + font.descent()) / 2.0;
        placed.penX = static_cast<int>(std::lround(x));
        // Turns the upward y into a top-down picture row.
        placed.baselineRow = static_cast<int>(std::lround(height - baselineY));
        return placed;
    }

    // Valid only after paint() has set the picture. The stride is in bytes and may be larger than
    // four times the width.
    std::uint8_t* pixel(int col, int row) const {
        return pixels + static_cast<std::ptrdiff_t>(row) * stride + static_cast<std::ptrdiff_t>(col) * 4;
    }

    // Premultiplied "source over" of an opaque colour at `alpha` (0 to 255).
    static void blend(std::uint8_t* p, const std::array<std::uint8_t, 4>& bgra, unsigned alpha) {
        if (alpha >= 255) {
            p[0] = bgra[0], p[1] = bgra[1], p[2] = bgra[2], p[3] = bgra[3];
            return;
        }
        const unsigned keep = 255 - alpha;
        // Adding 127 rounds to the nearest value: white at alpha 128 over 0 gives (255 x 128 +
        // 127) / 255 = 128. The source's fourth byte is 255, so an opaque picture stays opaque.
        for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>((bgra[k] * alpha + p[k] * keep + 127) / 255);
    }

    static std::array<std::uint8_t, 4> bytes(const RgbColour& colour) {
        return {toByte(colour.blue), toByte(colour.green), toByte(colour.red), 255};
    }

    static unsigned alphaByte(double alpha) { return toByte(alpha); }

    void fillGradient(const RgbColour& top, const RgbColour& bottom) const {
        for (int row = 0; row < height; ++row) {
            // Sampled at the row's centre: four rows give 0.125, 0.375, 0.625 and 0.875.
            const double s = (row + 0.5) / height;  // 0 at the top, 1 at the bottom
            const std::array<std::uint8_t, 4> bgra{toByte(top.blue + (bottom.blue - top.blue) * s),
                                                   toByte(top.green + (bottom.green - top.green) * s),
                                                   toByte(top.red + (bottom.red - top.red) * s), 255};
            // One pixel, then the filled part copied onto the rest, doubling each time.
            std::uint8_t* p = pixel(0, row);
            std::memcpy(p, bgra.data(), 4);
            const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
            // For a width of 5 the row has 20 bytes and the copies are 4, 8 and then the remaining
            // 4. No copy is longer than the filled part, so source and target never overlap.
            for (std::size_t filled = 4; filled < rowBytes; filled *= 2) {
                std::memcpy(p + filled, p, std::min(filled, rowBytes - filled));
            }
        }
    }

    // A rectangle with its lower-left corner at (x, y), y upward; partly covered pixels are blended
    // by their coverage.
    void fillRect(double x, double y, double w, double h, const RgbColour& colour, double alpha) {
        const double rowTop = height - (y + h);
        const double rowBottom = height - y;
        // Rounds outward to include partly covered pixels, then clips to the picture, so a
        // rectangle may hang over an edge.
        const int c0 = std::max(0, static_cast<int>(std::floor(x)));
        const int c1 = std::min(width, static_cast<int>(std::ceil(x + w)));
        const int r0 = std::max(0, static_cast<int>(std::floor(rowTop)));
        const int r1 = std::min(height, static_cast<int>(std::ceil(rowBottom)));
        const auto bgra = bytes(colour);
        // Column coverage is the same for each row, so it is worked out once. A pixel's share is
        // the product of both directions: half a column and half a row give 0.25.
        for (int col = c0; col < c1; ++col) columnCoverage[static_cast<std::size_t>(col)] = coverage(col, x, x + w);
        for (int row = r0; row < r1; ++row) {
            const double rowCoverage = coverage(row, rowTop, rowBottom) * alpha;
            std::uint8_t* p = pixel(c0, row);
            for (int col = c0; col < c1; ++col, p += 4) {
                blend(p, bgra, alphaByte(rowCoverage * columnCoverage[static_cast<std::size_t>(col)]));
            }
        }
    }

    // Blends one colour through either layer of the mask, with its top-left corner at (left, top).
    // Clipping is per pixel, so a caption wider than the picture is cut at the edges.
    void composite(const TextMask& mask, const std::vector<float>& values, int left, int top, const RgbColour& colour,
                   double alpha) const {
        const auto bgra = bytes(colour);
        const auto scale = static_cast<float>(alpha * 255.0);
        for (int my = 0; my < mask.height; ++my) {
            const int row = top + my;
            if (row < 0 || row >= height) continue;
            for (int mx = 0; mx < mask.width; ++mx) {
                const int col = left + mx;
                if (col < 0 || col >= width) continue;
                const float value = values[static_cast<std::size_t>(my) * static_cast<std::size_t>(mask.width) +
                                           static_cast<std::size_t>(mx)];
                const auto a = static_cast<unsigned>(std::lround(value * scale));
                if (a > 0) blend(pixel(col, row), bgra, a);
            }
        }
    }

    void drawText(const PlacedText& text, const RgbColour& colour, double alpha) const {
        // Lines up the pen origin inside the mask with the one on the picture: penX 300 and
        // originX 12 put the mask's left edge at 288.
        const int left = text.penX - text.mask.originX;
        const int top = text.baselineRow - text.mask.baselineRow;
        // The shadow goes first so that the glyphs cover it. Its strength ignores the caption's
        // own alpha, so a fainter caption keeps a full shadow.
        composite(text.mask, text.mask.shadow, left, top + kShadowDrop, RgbColour{}, kShadowAlpha);
        composite(text.mask, text.mask.alpha, left, top, colour, alpha);
    }

    SampleVideoGenerator::Spec spec;
    int width;
    int height;
    // Declared before the fonts so that it is destroyed after them; each font still has to release
    // its face through a live library.
    FreeTypeLibrary library;
    Font titleFont;
    Font subtitleFont;
    Font timeCodeFont;
    Font counterFont;
    PlacedText title;
    PlacedText subtitle;
    // Scratch space for fillRect(), one entry per picture column; only the columns of the current
    // rectangle are meaningful.
    std::vector<double> columnCoverage;
    // Borrowed from the caller of paint() and replaced on each call; never freed here.
    std::uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
};

SampleFramePainter::SampleFramePainter(const SampleVideoGenerator::Spec& spec) : m_impl(std::make_unique<Impl>(spec)) {}

// Defined here because unique_ptr can only delete Impl where the type is complete.
SampleFramePainter::~SampleFramePainter() = default;

void SampleFramePainter::paint(long long index, long long frameCount, std::uint8_t* pixels, std::ptrdiff_t stride) {
    Impl& d = *m_impl;
    d.pixels = pixels;
    d.stride = stride;
    const double w = d.width;
    const double h = d.height;
    const double t = static_cast<double>(index) / d.spec.framesPerSecond;
    // Runs from 0 on the first frame to 1 on the last: with 10 frames, index 9 gives 9 / 9. The
    // lower bound of 1 avoids dividing by zero in a one-frame clip.
    const double p = static_cast<double>(index) / static_cast<double>(std::max(frameCount - 1, 1LL));

    // The lower colour's brightness swings between 0.35 and 0.55 with time. This must come first,
    // since it overwrites whatever the buffer held.
    d.fillGradient(kTopColour, hsv(d.spec.hue, 0.55, 0.45 + 0.10 * std::sin(t)));
    for (std::size_t k = 0; k < kBarColours.size(); ++k) {
        // The extra pixel runs under the next bar, so the gradient does not show through where two
        // bars share a pixel column. On the last bar it is clipped.
        d.fillRect(static_cast<double>(k) * w / 7.0, 0.78 * h, w / 7.0 + 1.0, 0.22 * h, kBarColours[k], 1.0);
    }
    // Subtracting the marker's width keeps it inside the picture at the end: 1280 columns give a
    // travel from 0 to 1256.
    d.fillRect(p * (w - kMarkerWidth), 0, kMarkerWidth, 0.78 * h, kWhite, 0.9);
    // The absolute sine makes the bounce: the lower edge moves between 0.1 and 0.5 of the height,
    // touching bottom about every 1.43 seconds.
    d.fillRect(0.12 * w, 0.1 * h + std::abs(std::sin(2.2 * t)) * 0.4 * h, kSquareSide, kSquareSide, kSquareColour, 1.0);

    d.drawText(d.title, kWhite, 1.0);
    d.drawText(d.subtitle, kWhite, 1.0);
    // This text and the counter change from frame to frame, so their masks are rebuilt each time;
    // only the glyph bitmaps come from the cache.
    d.drawText(d.place(d.timeCodeFont, timeCode(t), 0.28), kWhite, 1.0);
    d.drawText(d.place(d.counterFont, fmt::format("frame {}", index), 0.16), kWhite, 0.7);
}

std::string SampleFramePainter::timeCode(double seconds) {
    const double whole = std::trunc(seconds);
    // Minutes are not carried into hours: 3600 seconds gives "60:00.0".
    const double minutes = std::trunc(whole / 60.0);
    return fmt::format("{:02.0f}:{:04.1f}", minutes, seconds - 60.0 * minutes);
}

RgbColour SampleFramePainter::hsv(double hue, double saturation, double value) {
    // Hue 0.5, saturation 0.55 and value 0.45 give h6 = 3, chroma = x = 0.2475 and m = 0.2025.
    // Sector 3 then yields red 0.2025 with green and blue 0.45. Hue 1 wraps to sector 0 and equals
    // hue 0.
    const double h6 = 6.0 * hue;
    const double chroma = saturation * value;
    const double x = chroma * (1.0 - std::abs(std::fmod(h6, 2.0) - 1.0));
    const double m = value - chroma;
    // The sector is h6 truncated, modulo 6 with the sign of h6 (a negative hue falls to the last case).
    const double sector = std::fmod(std::trunc(h6), 6.0);
    RgbColour c;
    if (sector == 0)
        c = {chroma, x, 0};
    else if (sector == 1)
        c = {x, chroma, 0};
    else if (sector == 2)
        c = {0, chroma, x};
    else if (sector == 3)
        c = {0, x, chroma};
    else if (sector == 4)
        c = {x, 0, chroma};
    else
        c = {chroma, 0, x};
    // Lifts the three channels equally, so the largest one equals the requested value.
    return {c.red + m, c.green + m, c.blue + m};
}

}  // namespace pellora::engine
