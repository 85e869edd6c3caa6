/*
 * Keeps two owned arrays of texture ID sets, one for the light maps and one for the dynamic light
 * maps, and looks entries up by index. Both setters replace a whole array through one helper, and
 * the copy constructor goes through the same setters, so a pointer and its count change together.
 * A pair is either a filled block with a positive count or null with 0, and the lookups rely on
 * that.
 */
#include "Runtime/lighting/SharedLightmapSettingsData.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

namespace
{
// Plain arrays under the global array allocation: the record crosses threads
// and is freed by whichever thread drops the last reference, so it must not
// depend on a label-owning container.
LightmapTextureIDs* CopyLightmapTextureArray(const LightmapTextureIDs* source, int32_t count)
{
    if (source == nullptr || count <= 0)
        return nullptr;
    const size_t bytes = size_t(count) * sizeof(LightmapTextureIDs);
    void* block = OperatorNewArray(bytes);
    std::memcpy(block, source, bytes);
    return static_cast<LightmapTextureIDs*>(block);
}

void ReplaceLightmapTextureArray(LightmapTextureIDs*& array, int32_t& arrayCount, const LightmapTextureIDs* source,
                                 int32_t count)
{
    // The copy is made before the old block is freed, so source may point into the array being
    // replaced.
    LightmapTextureIDs* copy = CopyLightmapTextureArray(source, count);
    OperatorDeleteArray(array);
    array = copy;
    // A null source passed with a count of 5 is stored as 0 entries.
    arrayCount = copy != nullptr ? count : 0;
}

const LightmapTextureIDs* FindInLightmapTextureArray(const LightmapTextureIDs* array, int32_t count, uint32_t index)
{
    // With a count of 2, index 1 gives the second entry and index 2 gives null.
    if (array == nullptr || index >= uint32_t(count))
        return nullptr;
    return array + index;
}
} // namespace

SharedLightmapSettingsData::SharedLightmapSettingsData(const SharedLightmapSettingsData& other)
    : ThreadSharedObject()
    , m_LightmapsMode(other.m_LightmapsMode)
    , m_HasShadowMask(other.m_HasShadowMask)
{
    // The member initialisers have already set both arrays to null and 0, so the setters start
    // from an empty record.
    SetLightmapTextures(other.m_LightmapTextures, other.m_LightmapTextureCount);
    SetDynamicLightmapTextures(other.m_DynamicLightmapTextures, other.m_DynamicLightmapTextureCount);
}

SharedLightmapSettingsData::~SharedLightmapSettingsData()
{
    OperatorDeleteArray(m_LightmapTextures);
    OperatorDeleteArray(m_DynamicLightmapTextures);
}

void SharedLightmapSettingsData::SetLightmapTextures(const LightmapTextureIDs* textures, int32_t count)
{
    ReplaceLightmapTextureArray(m_LightmapTextures, m_LightmapTextureCount, textures, count);
}

void SharedLightmapSettingsData::SetDynamicLightmapTextures(const LightmapTextureIDs* textures, int32_t count)
{
    ReplaceLightmapTextureArray(m_DynamicLightmapTextures, m_DynamicLightmapTextureCount, textures, count);
}

const LightmapTextureIDs* SharedLightmapSettingsData::FindLightmapTextures(uint32_t lightmapIndex) const
{
    return FindInLightmapTextureArray(m_LightmapTextures, m_LightmapTextureCount, lightmapIndex);
}

const LightmapTextureIDs* SharedLightmapSettingsData::FindDynamicLightmapTextures(uint32_t lightmapIndex) const
{
    return FindInLightmapTextureArray(m_DynamicLightmapTextures, m_DynamicLightmapTextureCount, lightmapIndex);
}

const char* LightmapsModeName(int32_t mode)
{
    // Any other value, even one outside the enum, reads as Directional.
    return mode == kLightmapsModeNonDirectional ? "Non-Directional" : "Directional";
}
