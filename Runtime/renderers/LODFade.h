#pragma once
// The cross-fade value a renderer of a LOD group hands its shaders: between
// two active levels the finer level's renderers get y and the coarser ones
// 1 - y, never exactly 0, 0.5 or 1 (the dither patterns complement each
// other); one active level gives -fade (the fade runs across the range);
// otherwise 0.
#include <cstdint>

float ComputeLODFade(uint32_t rendererMask, uint32_t activeMask, float fade);
