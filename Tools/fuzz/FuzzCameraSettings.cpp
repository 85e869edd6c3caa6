// Stored cameras and graphics settings: the input is one option byte, then
// (for the tolerant reader) a stored type tree in the flat form with its
// length in four bytes, then the object's data. Bit 0 of the option byte picks
// the other byte order, bit 1 the tolerant reader, bit 2 the graphics settings
// instead of a camera. What read is used as the render code uses it.
#include <cstdint>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzCameraClasses()
{
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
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
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    const uint8_t options = stored.Options();
    if ((options & 4) != 0)
    {
        auto* settings = static_cast<GraphicsSettings*>(
            Object::Produce(GraphicsSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*settings);
        FuzzUseSettings(*settings);
        DestroyObject(settings);
    }
    else
    {
        auto* camera = static_cast<Camera*>(
            Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*camera);
        FuzzUseCamera(*camera);
        DestroyObject(camera);
    }
    return 0;
}
