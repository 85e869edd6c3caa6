#pragma once
// What the real-time GI runtime takes from the rest of the engine: the
// environment lighting as a small cube of linear colours with a hash that
// tells when it changed, the lights that feed real-time GI with a hash of
// each one's GI settings, exact-class lookups of loaded renderers and lights
// that never load anything, and textures that show a GI system's data.
//
// Hashes are chained SpookyHash V2 values (each block hashed with the running
// value as seed, from (0, 0)); positions are quantised to int(x × 1000 + 0.5)
// first so that float noise below a millimetre does not count as a change.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/MemoryLabels.h"

class Light;
class Material;
class MeshRenderer;
class Object;
class RenderSettings;
class Texture2D;
class ImageView;

// The kinds of GI system data a texture can show.
enum GISystemTextureKind : int32_t
{
    kGIChartingTexture = 0,
    kGIAlbedoTexture = 1,
    kGIEmissiveTexture = 2,
    kGIIrradianceTexture = 3,
    kGIDirectionalityTexture = 4,
    kGIBakedTexture = 5,
    kGIBakedDirectionalTexture = 6,
    kGIInputWorkspaceTexture = 7,
    kGIBakedAlbedoTexture = 9,
    kGIBakedEmissiveTexture = 10,
    kGIBakedChartingTexture = 11,
    kGIBakedTexelValidityTexture = 12,
};

// The mask GatherRealtimeGILights takes when the scene has real-time light
// maps enabled.
constexpr int32_t kRealtimeGILightMask = 0x10000;

// A new Texture2D registered under a new instance ID, reset to defaults and
// through its after-load step with the awake mode.
Texture2D* CreateTexture2DObject(int32_t awakeMode, MemoryLabel label);

// A hidden (flags 61), clamped, zero-filled width × height texture of the
// kind's format, light-map encoding and colour space, uploaded. A kind
// outside the table logs an error and still gives an RGBA32 texture. The
// caller fills it and owns it.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind);

// Fills res × res texels per face, six faces (+X, −X, +Y, −Y, +Z, −Z), four
// linear floats a texel, from the active scene's render settings. False for
// a null buffer and where the skybox render is not possible.
bool BuildEnvironmentInput(int32_t res, float* output);
// Stores one face image (ARGB32 or ARGB float; other formats write nothing)
// into face `face` of an environment buffer of the image's size, its colours
// scaled by the multiplier in gamma space and converted to linear, alpha 1.
void StoreEnvironmentFace(const ImageView& image, int32_t face, float multiplier, bool gammaEncoded, float* output);
// Every texel of the six faces gets the colour converted to linear (alpha
// kept).
void FillEnvironmentFlat(int32_t res, const ColorRGBAf& colour, float* output);
Hash128 ComputeEnvironmentInputHash();
Hash128 ComputeSkyboxInputHash(const RenderSettings& settings, const Material& skybox);
Hash128 HashMaterialGIProperties(const Material& material);

// The enabled scene lights (not persistent, enabled, active in the
// hierarchy) with intensity above 0 whose lightmapping mask meets the mask,
// in the active-light list's order. Answers how many were added.
int32_t GatherRealtimeGILights(std::vector<Light*>& lights, int32_t mask);
Hash128 ComputeLightGIHash(const Light& light);
// The quantised hashes on their own (16 bytes each).
Hash128 HashRoundedVector3(const Vector3f& value);
Hash128 HashRoundedMatrix(const Matrix4x4f& value);

// Tells the registry's GI-output listener, when one is stored, that atlas
// textures or probe results changed.
void NotifyGIOutputChanged();

// Looks the instance ID up among the loaded objects only; null when it is
// missing or (for the typed forms) its class is not exactly the one named.
Object* FindLoadedObject(int32_t instanceID);
MeshRenderer* FindLoadedMeshRenderer(int32_t instanceID);
Light* FindLoadedLight(int32_t instanceID);
