#pragma once
// HaloManager: the glow sprites of lights that draw a halo. Each light keeps one
// entry by handle; a camera's render draws the entries its camera sees as
// camera-facing fans of 21 vertices, batched by 64 halos per geometry job,
// in one draw with the graphics settings' halo material.
// The list is changed on the main thread only; the geometry jobs read copies
// of the batches the render made, never the list.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"

struct CameraCullingOutput;
struct PassApplyContext;
class Material;

struct HaloRecord
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // In the current camera's view space; written by the render.
    Vector3f viewPosition = Vector3f(0.0f, 0.0f, 0.0f);
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(HaloVertex) == 24, "the halo vertex is 24 bytes");

inline constexpr int32_t kHaloVertexCount = 21;
inline constexpr int32_t kHalosPerBatch = 64;

class HaloManager
{
public:
    // Appends a default entry; answers its handle (1 for an empty list, else
    // the last entry's handle + 1).
    int32_t Add();
    // A handle not in the list changes nothing.
    void Update(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask, float size);
    void Remove(int32_t handle);

    // Draws the halos the registry's current camera sees. Nothing for a cull
    // with a replacement shader.
    void Render(const CameraCullingOutput* output, PassApplyContext& context, const Matrix4x4f& worldToCamera);

    const dynamic_array<HaloRecord>& GetEntries() const { return m_Entries; }
    void Clear() { m_Entries.Clear(); }

private:
    dynamic_array<HaloRecord> m_Entries;
};

// The process-wide list, made and destroyed with the camera registry; null
// outside its life.
HaloManager* GetHaloManager();
void CreateHaloManager();
void DestroyHaloManager();

// The halo material, made once from the graphics settings' halo shader.
Material* GetHaloMaterial();

// Writes 21 vertices per halo, halo after halo, from the view positions of
// the records. linearColorSpace converts the colours from sRGB to linear.
void HaloGeometryJob(const HaloRecord* halos, int32_t count, bool linearColorSpace, HaloVertex* out);
