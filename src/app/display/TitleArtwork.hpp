#pragma once
// The artwork of a library title as posters, rows and the player draw it: the title's remote
// poster or backdrop over a placeholder generated from its name. Pure functions; any thread.

#include <cstdint>
#include <string_view>

#include "core/library/Title.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::app {

// A stable number in 0...996 from a text (over its Unicode scalars) and a seed.
std::int64_t placeholderArtSeed(std::string_view utf8, std::int64_t seed);

// The poster (w342) or, with `wide`, the backdrop (w1280, else the poster at w1280) of a title;
// generated art when it has no image path or the path gives no address.
ui::Artwork artworkForTitle(const core::Title& title, bool wide);

}  // namespace pellora::app
