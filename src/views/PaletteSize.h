// The palette's proportions as the screens use them when the stored palette has a side of 0.
#pragma once

#include <cstdint>

class ProjectSettings;

// The palette size settings give, or, with a side of 0 (a value the editor accepts), the
// size the analysis works at (analysisPaletteSize): from the source picture's own width
// when the width is 0, from the given width when only the height is 0, the height in the
// picture's proportions. False, with the stored sizes (a side of 0: no proportions), when
// the picture's size cannot be read or the analysis could not work at that palette. Reads
// the size from the picture's header. Any thread.
bool effectivePaletteSize(const ProjectSettings& settings, uint64_t& width, uint64_t& height);
