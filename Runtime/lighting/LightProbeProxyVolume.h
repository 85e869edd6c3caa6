#pragma once
// Light-probe proxy volumes: a 3D grid of interpolated light probes that
// lights a large renderer. The volume component is not part of the game, so
// the manager updates volume records its owner fills (box, modes, counts);
// each update samples the probes per cell into a double-buffered
// "LPPV_SHCoefficients" volume texture and publishes one render record per
// volume. The sizing, box and cell functions are pure (any thread); the
// manager is main thread only, its cell batches run as jobs.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/serialize/ObjectReference.h"

class Texture3D;
struct LightProbeArrays;
struct SphericalHarmonicsL2;

constexpr int32_t kProxyVolumeMaxResolution = 32;

struct ProxyVolumeResolutionInput
{
    // 0 automatic (from density), otherwise custom counts.
    int32_t resolutionMode = 0;
    int32_t customResolution[3] = {1, 1, 1};
    float probeDensity = 1.0f;
    // The box's size on each axis (scaled where the volume is local).
    float size[3] = {1.0f, 1.0f, 1.0f};
    // Refresh mode 0: the volume recomputes itself when its grid changes.
    bool automaticRefresh = true;
};

// Updates the stored cell counts (each 1..32); answers whether the volume
// must be recomputed (automatic refresh and a computed count, before the cap,
// differing from the stored one).
bool UpdateProxyVolumeResolution(const ProxyVolumeResolutionInput& input, int32_t stored[3]);

// The box the volume's cells fill: each half-size widened to extent x n /
// (n - 1) for n cells on that axis (unchanged for one cell) unless the box
// is exact, so the outermost cell centres lie on the box faces.
void ProxyVolumeRenderExtents(const float extents[3], const int32_t resolution[3], bool exactBounds, float widened[3]);

// The four texels of cell (x, y, z) in a coefficient texture of
// 4 x nx by ny by nz texels of four floats: blocks 0-2 hold the red, green
// and blue L1 vectors (c3, c1, c2, c0 - c6), block 3 the probe occlusion.
// Without four-float textures every texel is rotated by one place, the last
// value first.
void WriteProxyVolumeCell(float* texels, const int32_t resolution[3], int32_t x, int32_t y, int32_t z,
                          const SphericalHarmonicsL2& sh, const float occlusion[4], bool fourFloatFormat);

inline Matrix4x4f ProxyVolumeIdentity()
{
    Matrix4x4f m;
    m.MakeIdentity();
    return m;
}

// A volume as the manager reads it.
struct LightProbeProxyVolume
{
    // The game object the volume sits on: renderers on it, and renderers
    // whose probe anchor is its transform, are lit by the volume when they
    // ask for proxy-volume lighting.
    InstanceID gameObjectID = 0;
    // 0 automatic local, 1 automatic world, 2 custom.
    int32_t boundingBoxMode = 0;
    // 0 automatic, 1 every frame, 2 only when marked dirty.
    int32_t refreshMode = 0;
    int32_t resolutionMode = 0;
    int32_t customResolution[3] = {1, 1, 1};
    float probeDensity = 1.0f;
    bool exactBounds = false;
    // The custom box (mode 2): its size, all infinite until it is first
    // taken from the renderers, and its centre in the volume's local space.
    Vector3f customSize = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f customOrigin = Vector3f(0, 0, 0);
    // The box (local space in modes 0 and 2, world space in mode 1) and the
    // volume-to-world matrix (identity in mode 1). Each update computes them
    // from the game object's renderers, transform and custom box; a volume
    // whose game object is not loaded keeps what it holds.
    Vector3f boundsCenter = Vector3f(0, 0, 0);
    Vector3f boundsExtents = Vector3f(0.5f, 0.5f, 0.5f);
    Matrix4x4f volumeToWorld = ProxyVolumeIdentity();
    Vector3f lossyScale = Vector3f(1, 1, 1);

    // The manager's state of the volume.
    // Where the cells' probe search starts: the search hint of the first
    // renderer lit by the volume, or -1.
    int32_t probeHint = -1;
    int32_t resolution[3] = {1, 1, 1};
    int16_t index = -1;
    bool dirty = true;
    bool hasCachedWorldBounds = false;
    Vector3f cachedWorldMin = Vector3f(0, 0, 0);
    Vector3f cachedWorldMax = Vector3f(0, 0, 0);
    Texture3D* textures[2] = {nullptr, nullptr};
    int32_t currentTexture = 0;
};

// What the draws read of a volume in a frame. A volume without a texture
// gets the empty record (texture 0).
struct ProxyVolumeRenderData
{
    TextureID textureID = 0;
    Vector3f center = Vector3f(0, 0, 0);
    Vector3f halfSize = Vector3f(0, 0, 0);
    Matrix4x4f worldToVolume = ProxyVolumeIdentity();
    bool localSpace = false;
};

// The volume's box, volume-to-world matrix, lossy scale and probe hint from
// its game object: the boxes of the renderers on it and below it that are
// active and ask for proxy-volume lighting (automatic modes, and a custom box
// not sized yet), else a unit box. Nothing when the game object is not loaded.
void UpdateProxyVolumeBounds(LightProbeProxyVolume& volume);

// Renderer numbers 2, 13, 14, 16, 17, 18 or 21 with volume textures and the
// four-float (6) or four-half (20) format.
bool IsProxyVolumeSupported();

class LightProbeProxyVolumeManager
{
public:
    ~LightProbeProxyVolumeManager();
    // The volume joins the list (its index set); a volume already in it is
    // not added twice.
    void Add(LightProbeProxyVolume& volume);
    // Leaves the list and destroys the volume's textures.
    void Remove(LightProbeProxyVolume& volume);
    size_t GetVolumeCount() const { return m_Volumes.size(); }

    // Once per frame before rendering: nothing without volumes; otherwise
    // UpdateProbeVolumesEnabled, then every volume is updated and gets a
    // record.
    void Update();
    // Drops the frame's records; enabled := the active scene has probes, the
    // device supports volumes and the tier enables them.
    void UpdateProbeVolumesEnabled();
    bool IsEnabled() const { return m_Enabled; }
    const std::vector<ProxyVolumeRenderData>& GetRenderData() const { return m_RenderData; }
    // The probes' data changed: volumes in automatic refresh recompute.
    void MarkAutomaticVolumesDirty();
    // The index in this frame's render data of the volume on the game object
    // (else the one on the anchor's game object), -1 when the manager is off
    // or neither has one. IDs of 0 match nothing.
    int32_t FindVolume(InstanceID gameObjectID, InstanceID anchorGameObjectID) const;

private:
    std::vector<LightProbeProxyVolume*> m_Volumes;
    std::vector<ProxyVolumeRenderData> m_RenderData;
    bool m_Enabled = false;
};

LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager();
// The manager's frame update before each camera renders, and its dirty
// marking when the probes change.
void RegisterLightProbeProxyVolumes();
void UnregisterLightProbeProxyVolumes();

// One volume's update: counts and change detection, then (when enabled and
// refreshing every frame or dirty) textures of the right shape and the
// coefficients of every cell from the probes into the other texture.
void UpdateProxyVolume(LightProbeProxyVolume& volume, int32_t index, bool enabled, const LightProbeArrays* probes);
ProxyVolumeRenderData MakeProxyVolumeRenderData(const LightProbeProxyVolume& volume);
