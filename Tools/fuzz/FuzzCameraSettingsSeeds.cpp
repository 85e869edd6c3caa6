/*
 * Makes seeds from one camera and one graphics-settings object. Each is produced, reset, given a
 * few edited fields, passed to ObjectReadSeed and destroyed. Classes are registered before the
 * first Produce, and Reset comes before the edits so that they are made on top of its state.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Cameras and graphics settings.
void CameraSettingsSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* camera =
        static_cast<Camera*>(Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    camera->SetOrthographic(true);
    ObjectReadSeed(*camera, 0, "camera");
    DestroyObject(camera);
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(GraphicsSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->m_TierSettings[1].useHDR = true;
    // Built from 0, the entry needs no Shader object, yet the stored list has an element.
    settings->m_AlwaysIncludedShaders.push_back(PPtr<Shader>(0));
    ObjectReadSeed(*settings, 4, "graphics-settings");
    DestroyObject(settings);
}
} // namespace fuzzseeds
