#pragma once
// The opaque phase of the two deferred rendering paths, which the render-path
// driver runs for cameras on path 3 (deferred shading) and 2 (light
// pre-pass), and the forward tail both share:
//  - deferred shading fills a G-buffer (albedo, specular, normals, and the
//    light buffer: the camera's own target in HDR) with each object's
//    stencil code, then composes the light buffer into the camera target in
//    LDR;
//  - the light pre-pass draws normals ("Deferred NormalsSpec"), accumulates
//    the lights into a "Light Buffer" (a 16 x 16 "Fake Light Buffer" when no
//    light made one, cleared to 0 in HDR and 1 in LDR) and draws every object
//    again reading it.
// Objects these passes cannot draw go to the leftover list, which the driver
// draws with the forward loop. A path whose material or targets cannot be
// had sends every opaque object there, so nothing is lost.
// Main thread; device work is recorded for the render thread when it is in use.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/math/Rect.h"

class Camera;
class GfxDevice;
class Material;
class Mesh;
class SharedLightmapSettingsData;
class SharedMaterialData;
namespace ShaderLab
{
class RuntimePass;
}
struct DeferredClassification;
struct DeferredLightEntry;
struct DeferredLightShadow;
struct LayerStencilMap;

struct DeferredPathOutput
{
    // The texture the depth of the frame can be read from, and the
    // depth-normals texture (0: none).
    RenderTextureID depthSource = 0;
    RenderTextureID depthNormals = 0;
    // The path made the depth texture itself.
    bool madeDepth = false;
};

void RunDeferredShadingPath(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque,
                            dynamic_array<RenderObjectRecord>& leftovers, DeferredPathOutput& out);
void RunLightPrePassPath(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque,
                         dynamic_array<RenderObjectRecord>& leftovers, DeferredPathOutput& out);
// After either path: the leftover list through the forward loop (opaque, no
// dynamic batching, no clear); after deferred shading (path 3) with the
// render settings' fog off for the call. Then they join the path's depth
// textures (RenderListDepthTextures).
void RenderForwardLeftovers(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& leftovers,
                            int32_t path, const DeferredPathOutput& output = DeferredPathOutput());

// The LDR final pass of deferred shading: the light buffer decoded into the
// camera target (pass 1 of the material) over the covered pixels.
void RenderDeferredFinalPass(RenderLoopContext& context, Material& material, RenderTextureID cameraTarget,
                             RenderTextureID lightBuffer);

// The deferred shading frame's depth-normals texture ("Camera DepthNormals",
// cleared to a normal facing the camera at the far plane) made by
// "Hidden/Internal-CombineDepthNormals" from the depth copy and the
// G-buffer's normals, and published as "_CameraDepthNormalsTexture" and
// "_LastCameraDepthNormalsTexture"; 0 without that shader.
RenderTextureID CombineDepthNormals(RenderLoopContext& context, const RenderTextureID gbuffer[4], int32_t width,
                                    int32_t height, std::vector<RenderTextureID>& owned);
// After a deferred path, what the forward loop drew joins the path's depth
// textures: the depth pass into the depth texture where the device gives it
// with deferred rendering and the camera asks for it (not for the leftover
// call), and the graphics settings' depth-normals shader (tag "RenderType")
// into the depth-normals texture when the camera asks for that.
void RenderListDepthTextures(RenderLoopContext& context, const DeferredPathOutput& output,
                             const dynamic_array<RenderObjectRecord>& list, bool leftovers);

// "_SrcBlend" / "_DstBlend" on the material for drawing into the light
// buffer: added in HDR, multiplied into the LDR one.
void SetDeferredLightBufferBlend(Material& material, bool hdr);
// What the deferred screen passes need to find each pixel's position from
// the depth copy: "_DeferredClipToWorld" (the inverse of the camera's
// view-projection) and "_DeferredViewport" (the pixel rectangle's origin and
// inverse size), on the material.
void SetDeferredPositionReconstruction(const Camera& camera, Material& material);

// The leftovers into the frame's depth (bound with colourTarget over the
// camera target's depth) through the depth pass: all of them, or only the
// shadow receivers that draw forward.
void RenderForwardOpaqueDepth(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& leftovers,
                              RenderTextureID colourTarget, RenderTextureID cameraTarget, bool allObjects);

// The built-in shader settings' materials ("m_Deferred" with 2 passes,
// "m_LegacyDeferred" with 2), made on first use; null without the shader.
// The Forget calls destroy them (graphics shutdown, tests).
Material* GetDeferredShadingMaterial();
Material* GetPrePassMaterial();
void ForgetPrePassMaterial();
void ForgetDeferredMaterials();

// Binds a render texture (by instance ID) to a global shader property; an
// ID that is no texture binds none.
void SetGlobalRenderTexture(const char* name, RenderTextureID texture);

// What both paths do first: the objects sorted in their order, classified
// (stencil codes, shadow distance, which go forward) against the path's
// subshaders, the forward ones appended to leftovers.
// Deferred shading also sends forward what the lights' shadow mask and a
// mixed main light need (see DeferredShadowMaskMode).
void PrepareDeferredObjects(RenderLoopContext& context, const dynamic_array<RenderObjectRecord>& opaque, bool prePass,
                            const std::vector<DeferredLightEntry>& lights, const LayerStencilMap& layers,
                            std::vector<int32_t>& sorted, DeferredClassification& classes,
                            dynamic_array<RenderObjectRecord>& leftovers);
// 0 when no light uses the shadow mask; else 1 with a fifth G-buffer target
// for it ("_CameraGBufferTexture4", cleared to 1) where the device has five
// render targets, else 2, which draws every object with a static light map
// forward.
int32_t DeferredShadowMaskMode(const std::vector<DeferredLightEntry>& lights);
// The layers the lights leave out, as stencil bits.
void BuildDeferredLayerStencilMap(const std::vector<DeferredLightEntry>& lights, LayerStencilMap& layers);
// The light pass into gbuffer[3] (the light buffer) with the camera target's
// depth, over the pixels each light's stencil test admits: directional
// lights and lights whose sphere spans both planes as a screen quad, other
// spot and point lights as their proxy volume (marked in stencil first when
// it lies between the planes). Blended additively in HDR and multiplied into
// the LDR buffer; camera events 6 and 7 around it. The light shader finds
// each pixel's position from "_CameraDepthTexture". With prePass the
// material is the light pre-pass one, whose passes fix their own blend and
// read "_CameraNormalsTexture" instead of the G-buffer. shadows holds an
// entry per light (PrepareDeferredLightShadows; fewer: the rest unshadowed);
// keepShadowsForForward hands the maps to the camera's shadow cache for the
// forward-drawn receivers.
void RenderDeferredLights(RenderLoopContext& context, const std::vector<DeferredLightEntry>& lights,
                          const LayerStencilMap& layers, Material& material, const RenderTextureID gbuffer[4],
                          RenderTextureID cameraTarget, bool hdr, std::vector<DeferredLightShadow>& shadows,
                          bool keepShadowsForForward, bool prePass = false);

// The deferred shaders' flat ambient (velto_Ambient) is the sky colour the
// device's ambient set-up gave, already in the project's colour space.
void SetDeferredAmbient(GfxDevice& device);

// Names a deferred target (texture 0 is skipped) and gives it point
// filtering: its texels are read one for one by the screen-space passes.
void NameDeferredTarget(RenderTextureID texture, const char* name);

// A built-in temporary of the current camera stack, which gives it back when
// the stack ends; outside a stack a pool temporary, added to owned for
// ReleaseDeferredTemporaries at the end of the path.
RenderTextureID GetDeferredTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                                     int32_t colorFormat, int32_t readWrite, std::vector<RenderTextureID>& owned);
// On OpenGL-family devices, a copy of the bound depth into a depth texture
// the shaders can sample ("Deferred Depth", point filtered); 0 elsewhere or
// when the texture cannot be made.
RenderTextureID CopyDeferredDepth(int32_t width, int32_t height, int32_t depthFormat,
                                  std::vector<RenderTextureID>& owned);
void ReleaseDeferredTemporaries(std::vector<RenderTextureID>& owned);

// The objects' passes of one light mode in sorted order, skipping objects
// without a subshader or sent forward; writeStencil sets each draw's
// stencil code with the G-buffer stencil state.
struct DeferredDrawList
{
    RenderLoopContext* context = nullptr;
    const dynamic_array<RenderObjectRecord>* objects = nullptr;
    const std::vector<int32_t>* sorted = nullptr;
    const DeferredClassification* classes = nullptr;
    int32_t lightMode = 0;
    bool writeStencil = false;
    bool dynamicBatching = false;
    const SharedLightmapSettingsData* lightmaps = nullptr;
    // Deferred reflections draw the probes: every object reflects the black
    // cube (its texture ID) instead of its own probes.
    bool blackReflections = false;
    int32_t blackCubeTexture = 0;
};
// Drawn in device jobs, each over one chunk of the sorted indices: as many
// jobs as the device renders with, each taking max(minPerJob, count / jobs
// + 1) indices (the last chunk shorter). Answers (first, count) pairs;
// nothing for no indices.
std::vector<std::pair<uint32_t, uint32_t>> SplitDeferredDrawJobs(uint32_t count, uint32_t jobs, uint32_t minPerJob);
void DrawDeferredObjects(const DeferredDrawList& list);
// The material turned the pass's light mode off.
bool PassDisabledByMaterial(const SharedMaterialData* material, const ShaderLab::RuntimePass* pass);
// A light's or probe's proxy volume, with the device's current matrices.
void DrawDeferredProxyMesh(GfxDevice& device, const Mesh& mesh);
// A quad over the viewport rectangle (viewport units 0..1) at view depth
// `depth`, with the device's current state and a unit orthographic
// projection already set.
void DrawNearPlaneQuad(GfxDevice& device, const Rectf& rect, float depth);
