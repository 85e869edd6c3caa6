// Stored cameras and graphics settings: the input is one option byte, then
// (for the tolerant reader) a stored type tree in the flat form with its
// length in four bytes, then the object's data. Bit 0 of the option byte picks
// the other byte order, bit 1 the tolerant reader, bit 2 the graphics settings
// instead of a camera. What read is used as the render code uses it.
#include <cstdint>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzCameraClasses()
{
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
}

template <typename TObject>
void FuzzReadObject(TObject& object, const TypeTree& stored, uint8_t options, const dynamic_array<uint8_t>& bytes)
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

void FuzzUseCamera(Camera& camera)
{
    camera.CheckConsistency();
    if (camera.IsValidToRender())
    {
        const Rectf pixels = camera.GetPixelRectInt();
        (void)pixels;
    }
    camera.ResetAspect();
    const Matrix4x4f& clip = camera.GetWorldToClipMatrix();
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    (void)camera.CalculateRenderingPath();
    (void)camera.GetProjectionNear();
    (void)camera.GetProjectionFar();
}

void FuzzUseSettings(GraphicsSettings& settings)
{
    for (int32_t type = -1; type < 9; ++type)
        (void)settings.GetBuiltinShaderSettings(type).m_Mode;
    for (int32_t tier = -1; tier < 4; ++tier)
        (void)settings.GetTierSettings(tier).hdrMode;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzCameraClasses);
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
        auto* settings = static_cast<GraphicsSettings*>(
            Object::Produce(GraphicsSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        FuzzReadObject(*settings, stored, options, bytes);
        FuzzUseSettings(*settings);
        DestroyObject(settings);
    }
    else
    {
        auto* camera =
            static_cast<Camera*>(Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        FuzzReadObject(*camera, stored, options, bytes);
        FuzzUseCamera(*camera);
        DestroyObject(camera);
    }
    return 0;
}
