/*
 * Keeps the flat lists that tie renderers, systems, atlases and terrain chunks together by index,
 * for one or several scenes at once. Each system names a contiguous block of renderers and one
 * atlas, while renderers, atlases and terrains name systems back, so adding or removing a scene
 * has to renumber every list. AppendScene puts a scene's entries at the end and records its range
 * of systems; RemoveScene cuts that range out and answers the shift that lightmap indices need.
 * Both finish by rebuilding the sorted lookup that FindRenderer searches.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Strings/StringUtilities.h"

namespace
{
// The instance ID of system s's first renderer, or 0 when the system or its
// block does not exist.
int32_t SceneMappingFirstRendererOfSystem(const EnlightenSceneMapping& mapping, int64_t systemIndex)
{
    // The index is 64-bit and checked at both ends, so callers can pass an unchecked terrain
    // system index.
    if (systemIndex < 0 || systemIndex >= int64_t(mapping.m_Systems.size()))
        return 0;
    const EnlightenSystemInformation& system = mapping.m_Systems[size_t(systemIndex)];
    if (system.rendererSize == 0 || system.rendererIndex >= mapping.m_Renderers.size())
        return 0;
    return mapping.m_Renderers[system.rendererIndex].renderer;
}

template <typename T>
void SceneMappingAppendList(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    const size_t oldSize = to.size();
    to.Resize(oldSize + from.size());
    // If the list could not grow, nothing is copied, as the loop would write past its end.
    if (to.size() != oldSize + from.size())
        return;
    for (size_t i = 0; i < from.size(); ++i)
        to[oldSize + i] = from[i];
}
} // namespace

uint16_t LightmapIndexShift::Apply(uint16_t index) const
{
    // Indices below the threshold keep their place, and values from kFirstNoLightmapIndex up are
    // markers rather than atlas indices, so neither may be shifted. With threshold 4 and delta -2,
    // index 5 becomes 3 and index 3 stays 3.
    if (index < threshold || index >= kFirstNoLightmapIndex)
        return index;
    return uint16_t(int32_t(index) + delta);
}

EnlightenSceneMapping::EnlightenSceneMapping() = default;

const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    const EnlightenSystemInformation& system = m_Systems[size_t(systemIndex)];
    if (system.rendererIndex >= m_Renderers.size())
        return nullptr;
    // Points at the first renderer of the system's block; GetRendererCountOfSystem gives the
    // length. The pointer reaches into m_Renderers, so it does not survive a change to that list.
    return &m_Renderers[system.rendererIndex];
}

int32_t EnlightenSceneMapping::GetRendererCountOfSystem(int32_t systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return int32_t(m_Systems[size_t(systemIndex)].rendererSize);
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRenderer(int32_t instanceID) const
{
    // Binary search, which relies on RebuildRendererLookup having sorted the entries by instance
    // ID. Any change to m_Renderers needs a rebuild before the next search, since the entries hold
    // positions in that list.
    const RendererLookupEntry* found =
        std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), instanceID,
                         [](const RendererLookupEntry& entry, int32_t id) { return entry.instanceID < id; });
    if (found == m_RendererLookup.end() || found->instanceID != instanceID)
        return nullptr;
    if (found->index < 0 || size_t(found->index) >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[size_t(found->index)];
}

Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int32_t instanceID) const
{
    const EnlightenRendererInformation* renderer = FindRenderer(instanceID);
    // An unknown renderer, or one whose system index is out of range, answers the default hash
    // instead of failing.
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= m_Systems.size())
        return Hash128();
    return m_Systems[size_t(renderer->systemId)].inputSystemHash;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    // One hash per system in system order, so systems that share a hash give repeated entries.
    out.Resize(m_Systems.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& out) const
{
    out = m_Probesets;
}

int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    // Linear search; if several systems carry the same input hash, the lowest index wins.
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index < 0 ? nullptr : &m_Systems[size_t(index)];
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    // Accepting null lets FindSystemAtlas pass the result of FindSystem straight in.
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    return -1;
}

bool EnlightenSceneMapping::FindTerrainChunks(int32_t rendererInstanceID, int32_t* firstSystem, int32_t* chunksInX,
                                              int32_t* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // A terrain has no renderer ID of its own here; it is recognised by the first renderer of
        // its first chunk system. Each output pointer may be null when the caller does not need
        // that value.
        if (SceneMappingFirstRendererOfSystem(*this, chunks.firstSystemId) != rendererInstanceID)
            continue;
        if (firstSystem != nullptr)
            *firstSystem = chunks.firstSystemId;
        if (chunksInX != nullptr)
            *chunksInX = chunks.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::FindTerrainChunksBySystemHash(const Hash128& inputSystemHash, int32_t* chunksInX,
                                                          int32_t* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // Only the terrain's first system is compared, so the hash of a later chunk does not find
        // the terrain.
        if (chunks.firstSystemId < 0 || size_t(chunks.firstSystemId) >= m_Systems.size() ||
            m_Systems[size_t(chunks.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        if (chunksInX != nullptr)
            *chunksInX = chunks.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkLightmapST(int32_t rendererInstanceID, const Hash128& inputSystemHash,
                                                      Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // Empty grids are skipped before the counts are used as divisors below.
        if (chunks.numChunksInX <= 0 || chunks.numChunksInY <= 0 ||
            SceneMappingFirstRendererOfSystem(*this, chunks.firstSystemId) != rendererInstanceID)
            continue;
        // Multiplied in 64 bits, as the product of two large 32-bit counts would overflow.
        const int64_t chunkCount = int64_t(chunks.numChunksInX) * chunks.numChunksInY;
        for (int64_t j = 0; j < chunkCount; ++j)
        {
            const int64_t systemIndex = int64_t(chunks.firstSystemId) + j;
            // The chunk systems follow one another from firstSystemId, so once one lies past the
            // end the rest do too.
            if (systemIndex >= int64_t(m_Systems.size()))
                break;
            if (m_Systems[size_t(systemIndex)].inputSystemHash != inputSystemHash)
                continue;
            const float nx = float(chunks.numChunksInX);
            const float ny = float(chunks.numChunksInY);
            // Chunks run along x first, then y. In a 4 x 2 grid, chunk 6 is column 2, row 1: the
            // scale is (0.25, 0.5) and the offset (2/4, 1/2) = (0.5, 0.5).
            scaleOffset = Vector4f(1.0f / nx, 1.0f / ny, float(j % chunks.numChunksInX) / nx,
                                   float(j / chunks.numChunksInX) / ny);
            return true;
        }
    }
    return false;
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    // Treats all present systems as one scene. Without systems no range is made, so FindSceneRange
    // answers -1.
    m_SceneRanges.Clear();
    if (!m_Systems.empty())
        m_SceneRanges.PushBack(SceneIndexRange{sceneHandle, 0, int32_t(m_Systems.size())});
}

void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The old sizes are taken before the lists grow. They serve both as the offsets for the
    // appended entries and as the start of the loops below, which keeps entries of earlier scenes
    // untouched.
    const size_t rendererBase = m_Renderers.size();
    const size_t systemBase = m_Systems.size();
    const size_t atlasBase = m_SystemAtlases.size();
    const size_t chunkBase = m_TerrainChunks.size();
    const int32_t systemOffset = int32_t(systemBase);

    // A scene without systems still gets a range, with count 0, so that it can be found and
    // removed later.
    m_SceneRanges.PushBack(SceneIndexRange{sceneHandle, systemOffset, int32_t(other.m_Systems.size())});
    SceneMappingAppendList(m_Renderers, other.m_Renderers);
    SceneMappingAppendList(m_Systems, other.m_Systems);
    SceneMappingAppendList(m_SystemAtlases, other.m_SystemAtlases);
    SceneMappingAppendList(m_TerrainChunks, other.m_TerrainChunks);

    // The appended entries still count from zero within their own scene. With 3 systems already
    // present, a renderer of the new scene's system 1 now names system 4.
    for (size_t i = rendererBase; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += systemOffset;
    for (size_t i = systemBase; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(rendererBase);
        m_Systems[i].atlasIndex += int32_t(atlasBase);
    }
    for (size_t i = atlasBase; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += systemOffset;
    for (size_t i = chunkBase; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += systemOffset;
    RebuildRendererLookup();
}

LightmapIndexShift EnlightenSceneMapping::RemoveScene(int32_t rangeIndex)
{
    if (!VELTO_ASSERT(rangeIndex >= 0 && size_t(rangeIndex) < m_SceneRanges.size(),
                      "EnlightenSceneMapping::RemoveScene(): range %d out of range (%d ranges)", rangeIndex,
                      int32_t(m_SceneRanges.size())))
        return LightmapIndexShift();

    // Copied because the entry is erased below while its values are still needed.
    const SceneIndexRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool wasLastRange = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    const int64_t f = range.first;
    const int64_t c = range.count;
    // A range that does not match the systems would cut the wrong blocks; the
    // ranges are made here, so this is an internal fault, refused in release too.
    if (!VELTO_ASSERT(f >= 0 && c >= 0 && f + c <= int64_t(m_Systems.size()),
                      "EnlightenSceneMapping::RemoveScene(): range {%d, %d} outside %d systems", range.first,
                      range.count, int32_t(m_Systems.size())))
        return LightmapIndexShift();

    m_SceneRanges.Erase(size_t(rangeIndex));
    if (c == 0)
        return LightmapIndexShift();

    // These references point into m_Systems, so everything needed from them is read before the
    // systems are erased.
    const EnlightenSystemInformation& firstSystem = m_Systems[size_t(f)];
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(f + c - 1)];
    const uint32_t r0 = firstSystem.rendererIndex;
    // Takes the scene's renderers as one block running from its first system to its last. This
    // holds as long as renderers are stored in system order, as AppendScene keeps them for a scene
    // that is ordered that way.
    const uint32_t r1 = lastSystem.rendererIndex + lastSystem.rendererSize;
    int32_t amin = firstSystem.atlasIndex;
    int32_t amax = firstSystem.atlasIndex;
    // Atlas indices need not rise with the system index, so the whole range is scanned for the
    // lowest and highest.
    for (int64_t s = f; s < f + c; ++s)
    {
        amin = std::min(amin, m_Systems[size_t(s)].atlasIndex);
        amax = std::max(amax, m_Systems[size_t(s)].atlasIndex);
    }
    // Example: systems 2 to 4 own renderers 4 to 9 and atlases 1 to 2. Then k = 6 and n = 2, and a
    // later system with renderer index 10 and atlas 3 ends up with 4 and 1.
    const uint32_t k = r1 >= r0 ? r1 - r0 : 0;
    const int32_t n = amax + 1 - amin;

    m_Renderers.Erase(r0, k);
    m_Systems.Erase(size_t(f), size_t(c));
    if (amin >= 0)
        m_SystemAtlases.Erase(size_t(amin), size_t(n));

    // After the erase, the entries of later scenes start where the removed block began, so each
    // loop begins there and leaves earlier scenes alone.
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= int32_t(c);
    for (size_t i = size_t(f); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= k;
        m_Systems[i].atlasIndex -= n;
    }
    // Ranges are kept in system order, so those that moved up into this place all lie behind the
    // removed systems.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= int32_t(c);
    for (size_t i = size_t(std::max(amin, 0)); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= int32_t(c);

    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        const uint32_t first = uint32_t(m_TerrainChunks[i].firstSystemId);
        if (first >= uint32_t(f) && first < uint32_t(f + c))
        {
            // The next entry slides into this index, so i must not advance.
            m_TerrainChunks.Erase(i);
            continue;
        }
        if (first >= uint32_t(f + c))
            m_TerrainChunks[i].firstSystemId -= int32_t(c);
        ++i;
    }
    // Renderer positions have shifted, and the removed renderers must no longer be found.
    RebuildRendererLookup();

    // No later scene means that no remaining lightmap index has to move.
    if (wasLastRange)
        return LightmapIndexShift();
    // The threshold is the first atlas after the removed ones, in the old numbering: removing
    // atlases 1 to 2 gives threshold 3 and delta -2, so old index 3 becomes 1.
    return LightmapIndexShift{uint32_t(amax + 1), -n};
}

void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.Resize(m_Renderers.size());
    // Without room for all entries the lookup is left empty, and FindRenderer then answers null
    // for every ID rather than for some.
    if (m_RendererLookup.size() != m_Renderers.size())
    {
        m_RendererLookup.Clear();
        return;
    }
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup[i] = RendererLookupEntry{m_Renderers[i].renderer, int32_t(i)};
    // The sort has to be stable so that equal IDs stay in index order for the step below. IDs {7,
    // 3, 7} sort to (3, 1), (7, 0), (7, 2), and the entry (7, 2) is then dropped.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                     { return a.instanceID < b.instanceID; });
    // Keep the first (lowest index) entry of each run of equal IDs.
    RendererLookupEntry* last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                            [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                                            { return a.instanceID == b.instanceID; });
    m_RendererLookup.Resize(size_t(last - m_RendererLookup.begin()));
}

// Checks that the cross-references between the lists agree, stopping at the first mismatch; error
// is written only on failure. Scene ranges and the renderer lookup are not examined.
bool EnlightenSceneMapping::Validate(core::string& error) const
{
    const int64_t systemCount = int64_t(m_Systems.size());
    const int64_t atlasCount = int64_t(m_SystemAtlases.size());
    for (int64_t s = 0; s < systemCount; ++s)
    {
        const EnlightenSystemInformation& system = m_Systems[size_t(s)];
        // Added in 64 bits so that a huge index cannot wrap round and pass: 4294967295 + 1 would
        // be 0 in 32 bits. The loop below relies on this check to stay inside m_Renderers.
        if (uint64_t(system.rendererIndex) + system.rendererSize > m_Renderers.size())
        {
            error = PrintfToString("system %d names renderers %u..%u of %d", int32_t(s), system.rendererIndex,
                                   system.rendererIndex + system.rendererSize, int32_t(m_Renderers.size()));
            return false;
        }
        for (uint32_t r = system.rendererIndex; r < system.rendererIndex + system.rendererSize; ++r)
        {
            if (m_Renderers[r].systemId != s)
            {
                error =
                    PrintfToString("renderer %u of system %d names system %d", r, int32_t(s), m_Renderers[r].systemId);
                return false;
            }
        }
        if (system.atlasIndex < 0 || system.atlasIndex >= atlasCount)
        {
            error =
                PrintfToString("system %d names atlas %d of %d", int32_t(s), system.atlasIndex, int32_t(atlasCount));
            return false;
        }
    }
    // The reverse direction: the loop above visits only renderers that some system claims, while
    // this one also catches a renderer that lies in no block.
    for (size_t r = 0; r < m_Renderers.size(); ++r)
    {
        const int32_t systemId = m_Renderers[r].systemId;
        const bool inBlock =
            systemId >= 0 && systemId < systemCount && r >= m_Systems[size_t(systemId)].rendererIndex &&
            r < uint64_t(m_Systems[size_t(systemId)].rendererIndex) + m_Systems[size_t(systemId)].rendererSize;
        if (!inBlock)
        {
            error = PrintfToString("renderer %d lies outside the block of its system %d", int32_t(r), systemId);
            return false;
        }
    }
    for (int64_t a = 0; a < atlasCount; ++a)
    {
        const int32_t firstSystem = m_SystemAtlases[size_t(a)].firstSystemId;
        if (firstSystem < 0 || firstSystem >= systemCount)
        {
            error =
                PrintfToString("atlas %d names first system %d of %d", int32_t(a), firstSystem, int32_t(systemCount));
            return false;
        }
    }
    for (size_t t = 0; t < m_TerrainChunks.size(); ++t)
    {
        const EnlightenTerrainChunksInformation& chunks = m_TerrainChunks[t];
        // The signs are tested first, as two negative counts would give a positive product. The
        // product is 64-bit: 65536 x 65536 chunks would not fit in 32.
        if (chunks.firstSystemId < 0 || chunks.numChunksInX < 0 || chunks.numChunksInY < 0 ||
            int64_t(chunks.firstSystemId) + int64_t(chunks.numChunksInX) * chunks.numChunksInY > systemCount)
        {
            error =
                PrintfToString("terrain %d names %d x %d chunks from system %d of %d", int32_t(t), chunks.numChunksInX,
                               chunks.numChunksInY, chunks.firstSystemId, int32_t(systemCount));
            return false;
        }
    }
    return true;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.Clear();
    m_Systems.Clear();
    m_Probesets.Clear();
    m_SceneRanges.Clear();
    m_SystemAtlases.Clear();
    m_TerrainChunks.Clear();
    // The lookup goes with the renderers, as its entries would otherwise name positions that no
    // longer exist.
    m_RendererLookup.Clear();
}
