#pragma once
// The manager table: 29 slots that reach the engine's managers, each with the
// class it must hold (resolved by name at start-up; null for classes this build
// does not have, whose slots stay empty). Slots 0-24 hold global managers,
// 25-28 the current scene's level managers. In the global settings file the
// manager of slot i is the object with local path ID i + 1.
//
// Rules: written on the main thread during start-up, scene changes and shutdown;
// read from any thread without a lock afterwards. A slot only ever holds an
// object of its slot's class: the loaders leave a slot empty rather than store
// an object of another class, which typed accessors would misread.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/BaseObject.h"

class GameManager;

enum ManagerSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kRuntimeInitializeOnLoadManagerSlot = 19,
    kVeltoAnalyticsManagerSlot = 21,
    kFirstLevelManagerSlot = 25,
    kRenderSettingsSlot = 26,
    kLightmapSettingsSlot = 27,
    kManagerSlotCount = 29,
};

struct ManagerTable
{
    GameManager* managers[kManagerSlotCount];
    const RuntimeClassInfo* classes[kManagerSlotCount];
};

// Expects a slot from 0 to 28. Null when the slot is empty.
GameManager* GetManagerFromTable(int32_t slot);
bool ManagerTableSlotIsSet(int32_t slot);
ManagerTable& GetManagerTable();
void SetManagerInTable(int32_t slot, GameManager* manager);
// The name of the class that resolves the slot ("PlayerSettings" ...).
const char* GetManagerSlotClassName(int32_t slot);

// Fills the class half: each slot's class looked up by its exact name, null when
// it is not registered. Once at start-up, after the type indices are assigned.
void ResolveManagerClasses();

// What the loaders need of the persistent manager: an owner service. Owner:
// Runtime/files (registered when the persistent manager is created, removed
// when it is destroyed); objects are resolved through ResolveInstanceID, which
// loads them. The null object knows no file (logged once): nothing can be
// loaded and the loaders report the first manager (or the preload data) as
// missing.
class ManagerFileSource
{
public:
    virtual ~ManagerFileSource() = default;
    // The instance ID of that object of that file (a new one for an unseen pair).
    virtual InstanceID InstanceIDForPath(const char* path, int64_t localPathID) = 0;
    // The asset list of a PreloadData object.
    virtual void CollectAssetIDs(Object& preloadData, dynamic_array<InstanceID>& out) = 0;
    // Loads every listed object that is not loaded yet.
    virtual void LoadObjects(const dynamic_array<InstanceID>& instanceIDs) = 0;
    // Reads and activates every object of the file; true when it failed (the
    // file has no index or does not open).
    virtual bool LoadWholeFile(const char* path) = 0;
};

OwnerServiceSlot<ManagerFileSource>& ManagerFileSourceSlot();

// Loads the early global managers (player settings, input, build settings,
// graphics settings, quality settings, run-time initialise-on-load manager, in
// that order) from the settings file. Empty on success, else the error text of
// the first manager that is missing or of the wrong class (its slot left empty).
// failedSlot, when given, receives the slot of the manager that did not load
// (-1 when all did).
core::string LoadGlobalManagers(const char* path, int32_t* failedSlot = nullptr);
// Loads every registered global manager whose mask bit is set (a missing one
// leaves its slot empty without error), then the preload data's assets and the
// whole preload file. Empty on success, else the error text.
core::string LoadGlobalManagerAssets(const char* path, const char* preloadPath, uint32_t mask);
