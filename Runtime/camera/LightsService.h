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
