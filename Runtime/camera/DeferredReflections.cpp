#include "Runtime/camera/DeferredReflections.h"

#include <algorithm>
#include <cmath>

#include "Runtime/core/EngineLog.h"

namespace
{
Vector3f ProbeHalfExtents(const DeferredReflectionProbe& probe)
{
    return Vector3f(std::fabs(probe.boxSize.x) * 0.5f, std::fabs(probe.boxSize.y) * 0.5f,
                    std::fabs(probe.boxSize.z) * 0.5f);
}
} // namespace

bool CompareReflectionProbes(const DeferredReflectionProbe* a, const DeferredReflectionProbe* b)
{
    const int32_t importanceA = a != nullptr ? a->importance : 1;
    const int32_t importanceB = b != nullptr ? b->importance : 1;
    if (importanceA != importanceB)
        return importanceA < importanceB;
    const float sizeA = a != nullptr ? SqrMagnitude(ProbeHalfExtents(*a)) : 0.0f;
    const float sizeB = b != nullptr ? SqrMagnitude(ProbeHalfExtents(*b)) : 0.0f;
    return sizeA > sizeB;
}

int32_t ReflectionProbeTexture(const DeferredReflectionProbe& probe)
{
    switch (probe.mode)
    {
    case 0:
        return probe.bakedTexture;
    case 1:
        return probe.customTexture;
    case 2:
        return probe.realtimeTexture;
    default:
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unknown probe mode: %d", probe.mode);
        return 0;
    }
}

DeferredReflectionProbeValues ComputeReflectionProbeValues(const DeferredReflectionProbe& probe)
{
    DeferredReflectionProbeValues values;
    const Vector3f e = ProbeHalfExtents(probe);
    const Vector3f s = e + Vector3f(probe.blendDistance, probe.blendDistance, probe.blendDistance);
    const Vector3f& c = probe.boxCenter;
    values.boxMin = Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1.0f);
    values.boxMax = Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1.0f);
    values.probePosition =
        Vector4f(probe.position.x, probe.position.y, probe.position.z, probe.boxProjection ? 1.0f : 0.0f);
    values.blendPosition = Vector4f(0.0f, 0.0f, 0.0f, std::max(probe.blendDistance, 0.001f));
    values.volumeCenter = c;
    values.volumeScale = s * 2.0f;
    values.radius = Magnitude(s);
    return values;
}

DeferredVolumeShape ClassifyReflectionVolume(float centerDistance, float radius, float nearPlane, float farPlane)
{
    const float farEdge = farPlane * 0.999f;
    const float nearEdge = nearPlane * 1.001f;
    if (farEdge <= centerDistance + radius && nearEdge >= centerDistance - radius)
        return kDeferredVolumeQuad;
    if (farEdge > centerDistance + radius && nearEdge < centerDistance - radius)
        return kDeferredVolumeMarked;
    return nearEdge >= centerDistance - radius ? kDeferredVolumeInside : kDeferredVolumeUnmarked;
}
