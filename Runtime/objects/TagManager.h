#pragma once
// TagManager: the global manager (table slot 2) that names the tags, the 32
// layers and the sorting layers. A GameObject stores only a tag number and a
// layer index; scripts and modules translate between names and numbers here.
// The built-in names are registered by Reset; the game's own come from the
// stored settings: its tags take the numbers 20000, 20001, ... in stored
// order, and only layers 8-31 take stored names.
//
// Serialized form (version 2): "tags" and "layers" (vectors of strings) and
// "m_SortingLayers" (name, uniqueID). Version 1 data, read by the tolerant
// reader, names layers in separate "Builtin Layer %d" / "User Layer %d" fields.
// Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/GameManager.h"

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 1;
    uint8_t flag = 0; // not serialized
};

class TagManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(TagManager, GlobalGameManager)

    static constexpr uint32_t kLayerCount = 32;
    static constexpr int32_t kFirstGameTag = 20000;
    static constexpr int32_t kLastGameTag = 30000;
    static constexpr uint32_t kFirstUserLayer = 8;

    TagManager(MemoryLabel label, ObjectCreationMode mode);
    ~TagManager() override;

    VELTO_DECLARE_TRANSFERS()

    // Empties every map and list, then registers the built-in tags, layers and
    // the "Default" sorting layer.
    void Reset() override;

    // -1 when the name was never registered.
    int32_t TagFromName(const core::string& name) const;
    // Empty when the number was never registered.
    const core::string& NameFromTag(int32_t tag) const;
    // An index of 32 or more is logged and gives the empty string.
    const core::string& LayerName(uint32_t index) const;
    // Duplicates are logged (plain log entries) and the first registration stays.
    void RegisterTag(int32_t tag, const core::string& name);
    void RegisterLayer(uint32_t index, const core::string& name);

    uint32_t GetSortingLayerUniqueIDFromValue(int32_t value) const;
    int32_t GetSortingLayerValueFromUniqueID(uint32_t id) const;
    bool IsSortingLayerUniqueIDValid(uint32_t id) const;
    // Puts a "Default" entry (unique ID 0) first when none exists, then points
    // the default index at the first entry with unique ID 0.
    void EnsureDefaultSortingLayer();

    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

private:
    // The stored layer names of version 1 data (tolerant reader only).
    void ReadVersion1Layers(TolerantBinaryRead& transfer);

    std::map<std::string, int32_t> m_TagsByName;
    std::map<int32_t, core::string> m_TagsByNumber;
    std::map<std::string, uint32_t> m_LayersByName;
    core::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

// The manager of table slot 2; null before it is created.
TagManager* TagManagerInstance();
