#pragma once
// EnlightenSceneMapping: the table, stored with a scene's light-map settings,
// that ties the scene's renderers to real-time GI systems and the systems to
// the atlases their real-time light maps are packed in. A renderer's
// m_LightmapIndexDynamic indexes the atlas list.
//
// Invariants every change keeps: the renderers of system s are the m_Renderers
// entries [rendererIndex, rendererIndex + rendererSize), each with systemId s;
// the systems (and atlases) of one scene form one contiguous block recorded by
// that scene's range; ranges are in load order. The renderer lookup is sorted
// by instance ID and holds the lowest index of each ID.
//
// Main thread only. Stored data is outside input: Validate checks the
// invariants a reader relies on before the mapping is used.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/math/Vector4.h"

// One loaded scene's block of a list: which scene, where its block starts and
// how long it is.
struct SceneIndexRange
{
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
};

// The change a removed block makes to the light-map indices behind it: every
// index at or above threshold and below 0xFFFE moves by delta.
struct LightmapIndexShift
{
    uint32_t threshold = 0xFFFFFFFFu;
    int32_t delta = 0;

    bool IsEmpty() const { return delta == 0; }
    // The index after the shift; the no-light-map values never move.
    uint16_t Apply(uint16_t index) const;
};

// Light-map index values at and above this one mean "no light map".
constexpr uint32_t kFirstNoLightmapIndex = 0xFFFE;

struct EnlightenRendererInformation
{
    int32_t renderer = 0; // instance ID
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = 0;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

// A terrain split into numChunksInX × numChunksInY systems from firstSystemId,
// row by row with x fastest.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

class EnlightenSceneMapping
{
public:
    struct RendererLookupEntry
    {
        int32_t instanceID;
        int32_t index;
    };

    EnlightenSceneMapping();

    const EnlightenRendererInformation* GetRenderersOfSystem(int32_t systemIndex) const;
    int32_t GetRendererCountOfSystem(int32_t systemIndex) const;
    const EnlightenRendererInformation* FindRenderer(int32_t instanceID) const;
    Hash128 GetInputSystemHashOfRenderer(int32_t instanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& out) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    int32_t FindSceneRange(int32_t sceneHandle) const;
    bool FindTerrainChunks(int32_t rendererInstanceID, int32_t* firstSystem = nullptr, int32_t* chunksInX = nullptr,
                           int32_t* chunksInY = nullptr) const;
    bool FindTerrainChunksBySystemHash(const Hash128& inputSystemHash, int32_t* chunksInX, int32_t* chunksInY) const;
    bool GetTerrainChunkLightmapST(int32_t rendererInstanceID, const Hash128& inputSystemHash,
                                   Vector4f& scaleOffset) const;

    // Empties the scene ranges; with systems, one range {sceneHandle, 0, count}.
    void ResetSceneRanges(int32_t sceneHandle);
    // Appends another scene's renderers, systems, atlases and terrain chunks
    // (not its probe sets) under sceneHandle, with their indices moved behind
    // this mapping's blocks.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Cuts out the block of scene range rangeIndex; returns the shift of the
    // real-time light-map indices (the empty shift for the last range).
    LightmapIndexShift RemoveScene(int32_t rangeIndex);
    void RebuildRendererLookup();

    // Checks what a reader of stored data cannot trust: every system's renderer
    // block lies inside m_Renderers and names the system back, every atlas index
    // and first system is in range, terrain grids stay inside the systems. On a
    // failure, error names the first broken entry.
    bool Validate(core::string& error) const;
    // Everything empty (stored lists, ranges and lookup).
    void Clear();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneIndexRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<RendererLookupEntry> m_RendererLookup;
};
