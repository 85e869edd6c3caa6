#pragma once
// The per-element record a canvas keeps for every attached renderer slot and
// every nested-canvas placeholder, in hierarchy order. Entries are written on
// the main thread only while no build of the canvas runs (callers wait for the
// canvas's build sync point first); gather jobs read them during a build.
#include <cstdint>
#include <limits>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"

class SharedMeshData;

inline Matrix4x4f CanvasIdentityMatrix()
{
    Matrix4x4f m;
    m.MakeIdentity();
    return m;
}

// Only the first eight sub-meshes of a renderer's mesh are drawn.
inline constexpr int32_t kCanvasMaxSubMeshes = 8;

// Axis-aligned bounds as min xyz, max xyz; empty is +inf / -inf.
struct CanvasBounds
{
    float min[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float max[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};

    bool IsEmpty() const { return !(min[0] <= max[0] && min[1] <= max[1] && min[2] <= max[2]); }
    void Reset() { *this = CanvasBounds(); }
    void Encapsulate(const CanvasBounds& other)
    {
        for (int i = 0; i < 3; ++i)
        {
            min[i] = other.min[i] < min[i] ? other.min[i] : min[i];
            max[i] = other.max[i] > max[i] ? other.max[i] : max[i];
        }
    }
    static CanvasBounds FromMinMax(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        CanvasBounds b;
        b.min[0] = x0;
        b.min[1] = y0;
        b.min[2] = z0;
        b.max[0] = x1;
        b.max[1] = y1;
        b.max[2] = z1;
        return b;
    }
};

struct CanvasElementEntry
{
    int32_t materials[kCanvasMaxSubMeshes] = {};
    SubMesh subMeshes[kCanvasMaxSubMeshes] = {};
    int32_t subMeshCount = 0;
    uint32_t texture = 0;
    uint32_t alphaTexture = 0;
    float texelSize[4] = {};
    SharedMeshData* meshData = nullptr; // one reference, held by the entry
    int32_t entryIndex = 0;
    Matrix4x4f matrix = CanvasIdentityMatrix();
    CanvasBounds localBounds;
    CanvasBounds canvasBounds;
    float rectLow[4] = {};
    float rectHigh[4] = {};
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {};
    bool alphaOnlyTexture = false;
    bool clipEnabled = false;
    bool isNestedCanvas = false;
    bool flat = true;
    bool cull = false;
};

// Transforms localBounds by matrix into canvasBounds and refreshes the two
// pre-negated rectangle vectors and the flat flag.
void UpdateEntryCanvasBounds(CanvasElementEntry& entry);
