#pragma once
// How a reflection probe's refresh reaches the cameras: a hidden, disabled
// "Reflection Probes Camera" is placed at the probe, takes the probe's clear,
// clip, culling and background settings and renders the faces of the mask
// into the probe's face texture (Camera::RenderToCubemap, with the quality
// level's shadow distance replaced by the probe's for the render). Filtering
// blurs the face texture's mips into the filtered texture in two steps (mip 1
// alone, then the rest with the final remap), and the finish copies the face
// texture into the probe's target (CubemapBlend with weight 1).
//
// A card probe renders one orthographic view of what lies behind the card
// into its 2D face texture, which the finish copies as it is (no filtering).
//
// The manager installs this renderer when it is created; tests may install
// another. Main thread only.
#include "Runtime/lighting/ReflectionProbeManager.h"

class Camera;

class CameraReflectionProbeRenderer final : public IReflectionProbeRenderer
{
public:
    void RenderProbe(ReflectionProbe& probe, ProbeRenderData& data, uint32_t faceMask) override;
    void FilterProbeTexture(ReflectionProbe& probe, ProbeRenderData& data, bool second) override;
    void CopyToTarget(ReflectionProbe& probe, ProbeRenderData& data, int32_t target) override;

private:
    // The masked faces of a cube probe, seen from the probe's position.
    void RenderCubeProbe(ReflectionProbe& probe, ProbeRenderData& data, uint32_t faceMask);
    // The one view of a card probe.
    void RenderCardProbe(ReflectionProbe& probe, ProbeRenderData& data);
};

CameraReflectionProbeRenderer& GetCameraReflectionProbeRenderer();

// The probes' camera, made on first use (null when the camera classes are
// not registered); DestroyReflectionProbeCamera removes it with its object.
Camera* GetProbeCamera();
void DestroyReflectionProbeCamera();
