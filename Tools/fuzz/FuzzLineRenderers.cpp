// Stored line and trail renderers: the input is one option byte, then (for
// the tolerant reader) a stored type tree in the flat form with its length in
// four bytes, then the object's data. Bit 0 of the option byte picks the
// other byte order, bit 1 the tolerant reader, bit 2 a trail renderer
// instead of a line renderer. What read is checked and built into geometry as
// the render code would.
#include <cstdint>
#include <vector>

#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzLineClasses()
{
    Renderer::RegisterClass();
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
}

void FuzzBuild(const LineParameters& parameters, const Vector3f* points, int32_t count, bool loop)
{
    const size_t vertices = GetLineVertexCount(count, parameters, loop);
    // Loaded counts are bounded by the bytes read; keep one run's memory small.
    if (vertices == 0 || vertices > (size_t(1) << 20))
        return;
    std::vector<LineVertex> out(vertices);
    Matrix4x4f toBuildSpace;
    toBuildSpace.MakeTranslation(Vector3f(0, 0, -5));
    Matrix4x4f toWorld;
    InverseOfAffine(toBuildSpace, toWorld);
    BuildLineGeometry(out.data(), parameters, toBuildSpace, toWorld, points, count, loop);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzLineClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    const uint8_t options = stored.Options();
    if ((options & 4) != 0)
    {
        auto* trail = static_cast<TrailRenderer*>(
            Object::Produce(TrailRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*trail);
        trail->CheckConsistency();
        const Vector3f points[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)};
        for (int i = 0; i < 3; ++i)
            trail->AddPointAt(points[i], float(i));
        trail->RemoveExpiredPointsAt(true, 2.0f);
        (void)trail->GetVertexCount();
        FuzzBuild(trail->GetParameters(), points, 3, false);
        DestroyObject(trail);
    }
    else
    {
        auto* line = static_cast<LineRenderer*>(
            Object::Produce(LineRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*line);
        line->CheckConsistency();
        FuzzBuild(line->GetParameters(), line->GetPositions(), int32_t(line->GetPositionCount()), line->GetLoop());
        DestroyObject(line);
    }
    return 0;
}
