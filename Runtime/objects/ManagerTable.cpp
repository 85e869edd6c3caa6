/*
 * Fills and serves the table of engine managers. ResolveManagerClasses has to run first, because a
 * slot without a class accepts no object. LoadGlobalManagers then loads the early managers and
 * stops at the first failure, and LoadGlobalManagerAssets loads the masked ones and the preload
 * data. Both loaders turn a file path and a slot into an object through the file source, then
 * check its class before storing it.
 */
#include "Runtime/objects/ManagerTable.h"

#include "Runtime/core/Assert.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/objects/GameManager.h"

namespace
{
// Constant-initialised to zero, so code that runs during static initialisation already finds null
// managers and classes.
constinit ManagerTable s_ManagerTable = {};

class NullManagerFileSource final : public ManagerFileSource
{
public:
    InstanceID InstanceIDForPath(const char*, int64_t) override
    {
        LogServiceSkippedOnce("ManagerTable: no ManagerFiles, no manager or preload data can be loaded");
        return 0;
    }
    void CollectAssetIDs(Object&, dynamic_array<InstanceID>&) override {}
    void LoadObjects(const dynamic_array<InstanceID>&) override {}
    // True is the failure result here, so without a file source the preload file counts as not
    // loaded.
    bool LoadWholeFile(const char*) override { return true; }
};
NullManagerFileSource s_NullManagerFileSource;
OwnerServiceSlot<ManagerFileSource> s_ManagerFileSlot("ManagerFiles", s_NullManagerFileSource);

// Indexed by slot, so the order must match ManagerSlot: entry 19, for example, is the name for
// kRuntimeInitializeOnLoadManagerSlot. Moving an entry would make the slot resolve to another
// class.
constexpr const char* kManagerSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "VeltoAdsManager",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "VeltoAnalyticsManager",
    "VeltoConnectSettings",
    "CrashReportManager",
    "PerformanceReportingManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// The early managers, in loading order: the rest of the start-up reads them.
constexpr int32_t kEarlyManagerSlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,
                                          kBuildSettingsSlot,   kGraphicsSettingsSlot,
                                          kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};

constexpr int32_t kLastGlobalManagerSlot = 24;
constexpr int32_t kPreloadDataClassID = 150;

bool IsValidSlot(const char* function, int32_t slot)
{
    return VELTO_ASSERT(slot >= 0 && slot < kManagerSlotCount, "%s(): slot %d out of range (%d slots)", function, slot,
                        static_cast<int32_t>(kManagerSlotCount));
}

// The object of local path ID slot + 1 of the settings file, when it loads;
// null without a file source (its null object knows no file).
Object* ResolveManagerObject(const char* path, int32_t slot)
{
    // Local path IDs start at one: kBuildSettingsSlot is 10, so its manager is looked up under ID
    // 11.
    return ResolveInstanceID(s_ManagerFileSlot.Get().InstanceIDForPath(path, slot + 1));
}

// The object as the slot's manager, or null when it is not of the slot's class.
GameManager* AsSlotManager(Object* object, int32_t slot)
{
    const RuntimeClassInfo* slotClass = s_ManagerTable.classes[slot];
    // An object of a class derived from the slot's class is accepted too. A slot whose class was
    // not registered yields null whatever the object is.
    if (object == nullptr || slotClass == nullptr || !IsDerivedFrom(object->GetTypeIndex(), slotClass))
        return nullptr;
    // Every slot class is a manager class; the test guards against a table
    // resolved to something else.
    return ObjectCast<GameManager>(object);
}
} // namespace

GameManager* GetManagerFromTable(int32_t slot)
{
    if (!IsValidSlot("GetManagerFromTable", slot))
        return nullptr;
    return s_ManagerTable.managers[slot];
}

bool ManagerTableSlotIsSet(int32_t slot)
{
    if (!IsValidSlot("ManagerTableSlotIsSet", slot))
        return false;
    return s_ManagerTable.managers[slot] != nullptr;
}

ManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

void SetManagerInTable(int32_t slot, GameManager* manager)
{
    if (!IsValidSlot("SetManagerInTable", slot))
        return;
    s_ManagerTable.managers[slot] = manager;
}

const char* GetManagerSlotClassName(int32_t slot)
{
    if (!IsValidSlot("GetManagerSlotClassName", slot))
        return "";
    return kManagerSlotClassNames[slot];
}

void ResolveManagerClasses()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerTable.classes[slot] = nullptr;
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerTable.classes[slot] = FindClassByName(kManagerSlotClassNames[slot], 0);
}

OwnerServiceSlot<ManagerFileSource>& ManagerFileSourceSlot()
{
    return s_ManagerFileSlot;
}

core::string LoadGlobalManagers(const char* path, int32_t* failedSlot)
{
    if (failedSlot != nullptr)
        *failedSlot = -1;
    for (int32_t slot : kEarlyManagerSlots)
    {
        GameManager* manager = AsSlotManager(ResolveManagerObject(path, slot), slot);
        // Stored before the null test, so a failed load clears whatever the slot held. Early slots
        // after the failed one are not touched.
        s_ManagerTable.managers[slot] = manager;
        if (manager == nullptr)
        {
            if (failedSlot != nullptr)
                *failedSlot = slot;
            return PrintfToString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, "
                                  "or built with mismatching\r\neditor and platform support versions.",
                                  kManagerSlotClassNames[slot], slot);
        }
    }
    return core::string();
}

core::string LoadGlobalManagerAssets(const char* path, const char* preloadPath, uint32_t mask)
{
    for (int32_t slot = 0; slot <= kLastGlobalManagerSlot; ++slot)
    {
        // Bit i of the mask selects slot i: a mask of 0x84 has bits 2 and 7 set and loads
        // TagManager and TimeManager. The highest slot here is 24, so the shift stays within 32
        // bits. A skipped slot keeps its present manager, while a selected one that does not load
        // becomes null.
        if ((mask & (1u << slot)) == 0 || s_ManagerTable.classes[slot] == nullptr)
            continue;
        s_ManagerTable.managers[slot] = AsSlotManager(ResolveManagerObject(path, slot), slot);
    }

    Object* preloadData = nullptr;
    const RuntimeClassInfo* preloadClass = FindClassByID(kPreloadDataClassID);
    ManagerFileSource& files = s_ManagerFileSlot.Get();
    if (preloadClass != nullptr)
    {
        // The preload data is expected under local path ID 1 of the preload file. The class test
        // below rejects an object of another class at that place, which is then reported as
        // missing.
        Object* object = ResolveInstanceID(files.InstanceIDForPath(preloadPath, 1));
        if (object != nullptr && IsDerivedFrom(object->GetTypeIndex(), preloadClass))
            preloadData = object;
    }
    // The managers stored by the loop above stay in the table when this error is returned.
    if (preloadData == nullptr)
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<InstanceID> assetIDs(kMemTempJobAlloc);
    // The assets listed by the preload data are requested before the rest of the preload file is
    // read.
    files.CollectAssetIDs(*preloadData, assetIDs);
    files.LoadObjects(assetIDs);

    // LoadWholeFile returns true on failure, hence the error text in this branch.
    if (files.LoadWholeFile(preloadPath))
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}
