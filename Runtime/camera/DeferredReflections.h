#pragma once
// Deferred reflections: the scene's reflection probes drawn as boxes into a
// "Deferred Reflections" texture, later added into the light buffer. This
// header holds the probe order and the per-probe values the reflection
// shader reads: the box (velto_SpecCube0_BoxMin / BoxMax), the probe's
// position with its box-projection switch, and the blend distance in the w
// of velto_SpecCube1_ProbePosition, never below 0.001 so the shader's blend
// weight never divides by zero.
// Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/camera/CameraServices.h"

#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

// What the reflection pass reads of one probe.
struct DeferredReflectionProbe
{
    int16_t importance = 1;
    Vector3f boxSize = Vector3f(10, 10, 10);
    Vector3f boxCenter;
    float blendDistance = 1.0f;
    bool boxProjection = false;
    // 0 baked, 1 custom, 2 realtime.
    int32_t mode = 0;
    int32_t bakedTexture = 0;
    int32_t customTexture = 0;
    int32_t realtimeTexture = 0;
    Vector3f position;
    // The texture's decode values (intensity in x).
    Vector4f hdrDecode = Vector4f(1, 1, 0, 0);
};

// The scene's default reflection: its cube's instance ID (0: none, the pass
// then draws only the probes) and decode values.
struct DeferredReflectionDefault
{
    int32_t cube = 0;
    Vector4f hdrDecode = Vector4f(1, 1, 0, 0);
};

// Draw order: true when a draws before b. A missing probe counts as
// importance 1 with no extent; lower importance first, then the larger box,
// so that small, local probes blend over large ones.
bool CompareReflectionProbes(const DeferredReflectionProbe* a, const DeferredReflectionProbe* b);
// The probe's cube texture by its mode; a mode other than 0, 1 or 2 logs
// "Unknown probe mode: <mode>" and answers 0 (no texture).
int32_t ReflectionProbeTexture(const DeferredReflectionProbe& probe);

struct DeferredReflectionProbeValues
{
    Vector4f boxMin;
    Vector4f boxMax;
    Vector4f probePosition;
    Vector4f blendPosition;
    // Centre and per-axis scale of the unit cube drawn for the probe.
    Vector3f volumeCenter;
    Vector3f volumeScale;
    // Radius of the expanded box, for the near and far plane tests.
    float radius = 0.0f;
};
DeferredReflectionProbeValues ComputeReflectionProbeValues(const DeferredReflectionProbe& probe);

// How a probe's box meets the camera's depth range, from the distance of its
// centre along the view axis and its radius.
enum DeferredVolumeShape : int32_t
{
    kDeferredVolumeQuad = 0,     // spans near to far: a full-screen quad
    kDeferredVolumeMarked = 1,   // between the planes: stencil-marked box
    kDeferredVolumeInside = 2,   // contains the camera: back faces, compare greater
    kDeferredVolumeUnmarked = 3, // crosses the far plane only: plain box
};
DeferredVolumeShape ClassifyReflectionVolume(float centerDistance, float radius, float nearPlane, float farPlane);

class Material;
class RenderLoopContext;

// The graphics settings' "m_DeferredReflections" material (at least one
// pass), made on first use; null without the shader. Forget destroys it.
Material* GetDeferredReflectionsMaterial();
void ForgetDeferredReflectionsMaterial();
// The reflections of the frame into a "Deferred Reflections" texture bound
// with the camera target's depth, over the pixels a deferred object covered
// (stencil bit 7): the default reflection first (overwriting), then the
// scene's probes in their order, blended by the shader's weight. A probe's
// box is drawn as the built-in "Cube.fbx" (stencil-marked when it lies
// between the planes, back faces with compare greater when it holds the
// camera), or as a quad when it spans the depth range or the cube is
// missing. Camera events 21 and 22 around it. Answers the texture, 0 when
// none could be made (nothing else happens then).
RenderTextureID RenderDeferredReflections(RenderLoopContext& context, Material& material,
                                          const RenderTextureID gbuffer[4], RenderTextureID cameraTarget, int32_t width,
                                          int32_t height, std::vector<RenderTextureID>& owned);
// With a second pass in the material: the reflections added into the light
// target (linearly in HDR, multiplied in as 2^-reflection in LDR).
void CompositeDeferredReflections(RenderLoopContext& context, Material& material, RenderTextureID reflections,
                                  RenderTextureID lightTarget, RenderTextureID cameraTarget, bool hdr);
