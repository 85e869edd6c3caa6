#include "Runtime/lighting/ReflectionProbeManager.h"

namespace
{
int32_t s_ReflectionProbeRenderDepth = 0;
} // namespace

int32_t GetReflectionProbeRenderDepth()
{
    return s_ReflectionProbeRenderDepth;
}
