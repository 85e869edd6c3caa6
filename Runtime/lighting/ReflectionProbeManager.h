#pragma once
#include <cstdint>

// How deeply reflection probes are rendering now (0: none). The skybox leaves
// the sun's colour out of a probe's sky.
int32_t GetReflectionProbeRenderDepth();
