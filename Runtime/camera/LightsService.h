#pragma once
// What the cameras' render loops and the graphics settings need of the lights
// module (lights, render settings' ambient probe, light probes). The lights
// module implements ILightsService and registers it in its own start-up. Its
// null object answers no lights: a light block of the ambient SH only, no
// light probes, nothing probe-lit, and logs once what it skipped. Main thread
// only.
#include <cstdint>

#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/core/Utilities/OwnerService.h"

struct ForwardLightBlock;
struct RenderNode;

class ILightsService
{
public:
    // Every light recomputes its derived data: a light-intensity flag of the
    // graphics settings changed on read.
    virtual void LightIntensityFlagsChanged() = 0;
    // The render settings' ambient probe (27 floats).
    virtual void AmbientProbe(float out[kProbeSHFloats]) = 0;
    virtual const LightProbeArrays* LightProbes() = 0;
    // The object's forward light block (object flags as in the loop).
    virtual void BuildForwardLightBlock(const RenderNode& node, uint32_t objectFlags, int32_t pixelLightCount,
                                        const LightProbeSnapshot& snapshot, ForwardLightBlock& block) = 0;
    // Whether the node is lit by light probes (never when lightmapped).
    virtual bool ProbeLit(const RenderNode& node, const LightProbeSnapshot& snapshot) = 0;

protected:
    ~ILightsService() = default;
};

OwnerServiceSlot<ILightsService>& LightsServiceSlot();

class Camera;
struct CameraCullingOutput;

// What a camera's cull asks of the lights module when its request culls
// lights (request bit 2): the shadow culling record and the light and
// shadow-caster culling jobs. Slot "LightCulling", owned by the lights module
// like ILightsService. Its null object makes no record and schedules nothing
// (no visible lights, no shadows) and logs once. Main thread only; the jobs
// it schedules run on the job system.
class ILightCullingService
{
public:
    // After the scene culling parameters are filled: the cull's shadow
    // culling record, made from the quality level's shadow setting with the
    // shadow distance min(farPlane, the quality level's shadow distance),
    // and stored in the output.
    virtual void PrepareShadowCulling(Camera& camera, CameraCullingOutput& output, float farPlane) = 0;
    // After the scene culling and visible-renderer callback jobs were
    // scheduled: the light culling and, after it, the shadow-caster culling,
    // whose final job goes to the output's light sync point.
    virtual void ScheduleLightCulling(Camera& camera, CameraCullingOutput& output) = 0;

protected:
    ~ILightCullingService() = default;
};

OwnerServiceSlot<ILightCullingService>& LightCullingServiceSlot();
