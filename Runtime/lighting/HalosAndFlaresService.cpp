/*
 * Draws one camera's light halos and then its lens flares, both with that camera's world-to-camera
 * matrix. The drawing object has no fields, so a single static instance serves every camera, and
 * the two free functions put it into the service slot and take it out again.
 */
#include "Runtime/lighting/HalosAndFlaresService.h"

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
class HalosAndFlaresService final : public IHalosAndFlaresService
{
public:
    void Draw(Camera& camera, const CameraCullingOutput& output) override
    {
        const Matrix4x4f worldToCamera = camera.GetWorldToCameraMatrix();
        PassApplyContext* context = GetGlobalPassApplyContext();
        if (HaloManager* halos = GetHaloManager(); halos != nullptr && context != nullptr)
            halos->Render(&output, *context, worldToCamera);
        const RenderSettings* settings = GetRenderSettings();
        // Missing render settings and disabled fog both give the flares a density of 0.
        const float fog = settings != nullptr && settings->GetFogEnabled() ? settings->GetFogDensity() : 0.0f;
        GetFlareManager().RenderFlares(worldToCamera, fog);
    }
};

HalosAndFlaresService s_HalosAndFlares;
} // namespace

void RegisterHalosAndFlaresService()
{
    HalosAndFlaresServiceSlot().Register(&s_HalosAndFlares);
}

void UnregisterHalosAndFlaresService()
{
    HalosAndFlaresServiceSlot().Unregister(&s_HalosAndFlares);
}
