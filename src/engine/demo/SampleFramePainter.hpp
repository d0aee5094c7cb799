#pragma once
// Draws the frames of one demo clip into a BGRA picture: a tinted gradient, colour bars, a sweep
// marker, a bouncing square and four captions with a soft shadow. Positions are given with the
// origin at the bottom-left corner, y upward, as the clip's layout is described.
//
// One painter per clip, used by one thread at a time; it keeps the caption fonts and the glyphs it
// has rendered.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/demo/SampleVideoGenerator.hpp"

namespace pellora::engine {

struct RgbColour {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

class SampleFramePainter {
public:
    // Loads the caption fonts (DejaVu Sans Bold and DejaVu Sans Mono Bold); GeneratorError when
    // they cannot be loaded. `spec` must have a valid size.
    explicit SampleFramePainter(const SampleVideoGenerator::Spec& spec);
    ~SampleFramePainter();
    SampleFramePainter(const SampleFramePainter&) = delete;
    SampleFramePainter& operator=(const SampleFramePainter&) = delete;

    // Paints frame `index` of `frameCount` over the whole picture: `pixels` holds the clip's height
    // rows of `stride` bytes, top row first, each pixel B, G, R, A (alpha premultiplied).
    void paint(long long index, long long frameCount, std::uint8_t* pixels, std::ptrdiff_t stride);

    // "MM:SS.s" for a time in seconds, the same on every machine: 0 gives "00:00.0", 65 "01:05.0".
    static std::string timeCode(double seconds);
    // The HSV colour (hue 0 to 1, saturation, value) as RGB.
    static RgbColour hsv(double hue, double saturation, double value);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pellora::engine
