// The palette's proportions as the screens use them when the stored palette has a side of 0.
#pragma once

#include <cstdint>

class ProjectSettings;

// The palette size settings give, or, with a side of 0 (a value the editor accepts), the
// size the analysis works at: the source picture's own size when the width is 0, the
// given width in the source's proportions when only the height is 0. False, with the
// stored sizes (a side of 0: no proportions), when the source cannot be read either. Loads the source picture to learn its
// size; main thread (it uses the kit's image loader).
bool effectivePaletteSize(const ProjectSettings& settings, uint64_t& width, uint64_t& height);
