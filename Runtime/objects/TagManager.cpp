/*
 * Translates between names and numbers for tags, layers and sorting layers, and carries the game's
 * own entries in the stored settings. Reset fills the tables with the built-in entries; a reading
 * transfer starts from that state and adds the stored names through RegisterTag and RegisterLayer,
 * the same calls Reset uses. Tags sit in two maps, one for each direction. Sorting layers are a
 * plain list whose positions count relative to the default layer, so the default index has to be
 * worked out again whenever the list changes.
 */
#include "Runtime/objects/TagManager.h"

#include <cstdio>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(TagManager, "TagManager", "", 78, kClassFlagsNone)

namespace
{
constexpr int16_t kTagManagerVersion = 2;

const core::string& EmptyName()
{
    // A static string, because the name lookups return references and a local one would be gone
    // when they return.
    static const core::string s_Empty(kMemString);
    return s_Empty;
}

std::string Key(const core::string& name)
{
    return std::string(name.c_str(), name.size());
}
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SortingLayerEntry, "SortingLayerEntry", 8)

// Found by argument-dependent lookup: SortingLayerEntry is a global type.
template <typename TTransfer>
static void TransferValue(TTransfer& transfer, SortingLayerEntry& entry)
{
    TransferField(transfer, "name", entry.name);
    TransferField(transfer, "uniqueID", entry.uniqueID);
}

TagManager::TagManager(MemoryLabel label, ObjectCreationMode)
    : GlobalGameManager(label)
{
    Reset();
}

TagManager::~TagManager() = default;

void TagManager::Reset()
{
    // Registration keeps the earlier entry, so anything left in the maps here would win over the
    // built-in names below.
    m_TagsByName.clear();
    m_TagsByNumber.clear();
    m_LayersByName.clear();
    for (core::string& name : m_LayerNames)
        name = "";
    m_SortingLayers.clear();
    SortingLayerEntry standard;
    standard.name = "Default";
    standard.uniqueID = 0;
    m_SortingLayers.push_back(standard);
    m_DefaultSortingLayerIndex = 0;

    // The numbers have a gap: 4 is not registered, so NameFromTag(4) gives the empty string.
    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

int32_t TagManager::TagFromName(const core::string& name) const
{
    const auto found = m_TagsByName.find(Key(name));
    return found != m_TagsByName.end() ? found->second : -1;
}

const core::string& TagManager::NameFromTag(int32_t tag) const
{
    const auto found = m_TagsByNumber.find(tag);
    return found != m_TagsByNumber.end() ? found->second : EmptyName();
}

const core::string& TagManager::LayerName(uint32_t index) const
{
    if (index >= kLayerCount)
    {
        EngineLog("Layer index out of bounds", 0, __FILE__, __LINE__, kLogModeError);
        return EmptyName();
    }
    return m_LayerNames[index];
}

void TagManager::RegisterTag(int32_t tag, const core::string& name)
{
    // The two maps are filled independently. If "Enemy" is registered as 20000 and again as 20001,
    // TagFromName("Enemy") stays 20000, while NameFromTag(20001) also gives "Enemy". Repeated
    // empty names are not logged.
    if (!m_TagsByName.emplace(Key(name), tag).second && !name.empty())
    {
        const std::string message = "Default GameObject Tag: " + Key(name) + " already registered";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_TagsByNumber.emplace(tag, name).second)
    {
        const std::string message = "Default GameObject Tag for name: " + Key(name) + " already registered";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterLayer(uint32_t index, const core::string& name)
{
    if (index >= kLayerCount)
        return;
    if (!m_LayersByName.emplace(Key(name), index).second && !name.empty())
    {
        const std::string message = "Default GameObject BitMask: " + Key(name) + " already registered";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_LayerNames[index].empty())
    {
        const std::string message = "Default GameObject BitMask for name: " + Key(name) + " already registered";
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_LayerNames[index] = name;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    // A value is a position relative to the default layer. With unique IDs 10, 0, 20 the default
    // index is 1, so value -1 gives index 0 and ID 10, value 1 gives ID 20, and value 2 falls
    // outside the list and gives 0. The 64-bit sum cannot overflow for extreme values.
    const int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    // The default layer is the reference point, so its value is 0 by definition. An unknown ID
    // also ends at 0; IsSortingLayerUniqueIDValid tells the two cases apart.
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == id)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t id) const
{
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == id)
            return true;
    }
    return false;
}

void TagManager::EnsureDefaultSortingLayer()
{
    size_t index = 0;
    while (index < m_SortingLayers.size() && m_SortingLayers[index].uniqueID != 0)
        ++index;
    if (index == m_SortingLayers.size())
    {
        SortingLayerEntry standard;
        standard.name = "Default";
        standard.uniqueID = 0;
        m_SortingLayers.insert(m_SortingLayers.begin(), standard);
        index = 0;
    }
    // A default layer found further down stays where it is, and the layers before it get negative
    // values: at index 2, they have the values -2 and -1.
    m_DefaultSortingLayerIndex = static_cast<int32_t>(index);
}

void TagManager::ReadVersion1Layers(TolerantBinaryRead& transfer)
{
    for (uint32_t i = 0; i < kLayerCount; ++i)
    {
        char field[32];
        std::snprintf(field, sizeof(field), i < kFirstUserLayer ? "Builtin Layer %u" : "User Layer %u", i);
        // Starts from the current name and passes through a local copy, so a stored built-in name
        // is read but changes nothing; only user layers whose field was present are registered.
        core::string name = m_LayerNames[i];
        TransferField(transfer, field, name);
        if (i >= kFirstUserLayer && transfer.DidReadLastField())
            RegisterLayer(i, name);
    }
}

template <typename TransferFunction>
void TagManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kTagManagerVersion);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    constexpr bool kTolerant = std::is_same_v<TransferFunction, TolerantBinaryRead>;

    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // The remaining fields are names and plain numbers without object references, so there is
        // nothing to remap.
        return;
    }
    else
    {
        bool version1 = false;
        if constexpr (kTolerant)
            version1 = transfer.IsVersion(1);
        // Must come before the first registration, or names from an earlier read would count as
        // taken and keep their places.
        if constexpr (kReads)
            Reset();

        // Tags: the game's own numbers in ascending order.
        StringList tags;
        if constexpr (!kReads)
        {
            // Only names are stored, not numbers: the position in the list decides the number on
            // reading, so the ascending order of the map matters. The third name comes back as
            // 20002.
            for (auto it = m_TagsByNumber.lower_bound(kFirstGameTag);
                 it != m_TagsByNumber.end() && it->first <= kLastGameTag; ++it)
            {
                if (it->second.empty() && transfer.HasOption(kTransferLocalReferences))
                    continue;
                tags.push_back(it->second);
            }
        }
        TransferField(transfer, "tags", tags);
        if constexpr (kReads)
        {
            if (TransferReadLastField(transfer))
            {
                for (size_t i = 0; i < tags.size(); ++i)
                    RegisterTag(kFirstGameTag + static_cast<int32_t>(i), tags[i]);
            }
        }

        // Layers: only 8-31 take stored names.
        if (version1)
        {
            if constexpr (kTolerant)
                ReadVersion1Layers(transfer);
        }
        else
        {
            StringList layers(m_LayerNames, m_LayerNames + kLayerCount);
            TransferField(transfer, "layers", layers);
            if constexpr (kReads)
            {
                if (TransferReadLastField(transfer))
                {
                    // A shorter list leaves the remaining layers unnamed, and entries past the
                    // 32nd are ignored.
                    const size_t count = layers.size() < kLayerCount ? layers.size() : kLayerCount;
                    for (size_t i = kFirstUserLayer; i < count; ++i)
                        RegisterLayer(static_cast<uint32_t>(i), layers[i]);
                }
            }
        }

        TransferField(transfer, "m_SortingLayers", m_SortingLayers);
        // The stored list may hold its default entry at another position or not at all, so the
        // index set by Reset no longer counts.
        if constexpr (kReads)
            EnsureDefaultSortingLayer();
    }
}

VELTO_IMPLEMENT_TRANSFERS(TagManager)

TagManager* TagManagerInstance()
{
    return ObjectCast<TagManager>(GetManagerFromTable(kTagManagerSlot));
}
