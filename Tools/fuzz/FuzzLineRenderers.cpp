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
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzLineClasses()
{
    Renderer::RegisterClass();
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
}

template <typename TObject>
void FuzzReadLineObject(TObject& object, const TypeTree& stored, uint8_t options, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader reader(bytes);
    const TransferOptions transferOptions = (options & 1) != 0 ? kTransferSwapEndianess : kTransferNoOptions;
    if ((options & 2) != 0)
    {
        TolerantBinaryRead transfer;
        transfer.Init(stored.Root(), 0, static_cast<int64_t>(bytes.size()), transferOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else if ((options & 1) != 0)
    {
        SwappedBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else
    {
        DirectBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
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
    const uint8_t options = input.Byte();
    TypeTree stored;
    if ((options & 2) != 0)
    {
        const uint32_t treeLength = input.U32();
        if (treeLength > input.Size())
            return 0;
        const uint8_t* cursor = input.Data();
        if (!stored.Read(cursor, input.Data() + treeLength, 17, false) || stored.Root().IsNull())
            return 0;
        for (uint32_t i = 0; i < treeLength; ++i)
            input.Byte();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(input.Data()), input.Size());
    if ((options & 4) != 0)
    {
        auto* trail = static_cast<TrailRenderer*>(
            Object::Produce(TrailRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        FuzzReadLineObject(*trail, stored, options, bytes);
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
        FuzzReadLineObject(*line, stored, options, bytes);
        line->CheckConsistency();
        FuzzBuild(line->GetParameters(), line->GetPositions(), int32_t(line->GetPositionCount()), line->GetLoop());
        DestroyObject(line);
    }
    return 0;
}
