/*
 * Builds one line renderer and one trail renderer in memory, sets a few fields away from their
 * reset state, and hands each to ObjectReadSeed before destroying it.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Line and trail renderers as their writers store them, for every reader.
void LineRendererSeeds()
{
    // The classes are registered before the first Produce call, which creates objects by class.
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* line = static_cast<LineRenderer*>(
        Object::Produce(LineRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before the setters, so that it cannot undo the values chosen below.
    line->Reset();
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 1)};
    line->SetPositionList(points, 4);
    line->SetLoop(true);
    line->GetParametersForWrite().numCornerVertices = 3;
    line->GetParametersForWrite().numCapVertices = 2;
    // The seed is taken from the live object, so DestroyObject has to come after it.
    ObjectReadSeed(*line, 0, "line", "line_renderers");
    DestroyObject(line);
    auto* trail = static_cast<TrailRenderer*>(
        Object::Produce(TrailRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    trail->Reset();
    trail->SetAutodestruct(true);
    trail->GetParametersForWrite().textureMode = kUVTileByLength;
    ObjectReadSeed(*trail, 4, "trail", "line_renderers");
    DestroyObject(trail);
}
} // namespace fuzzseeds
