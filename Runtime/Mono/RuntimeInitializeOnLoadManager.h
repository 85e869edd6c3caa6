#pragma once
// RuntimeInitializeOnLoadManager: the global settings manager (table slot 19)
// that lists the static script methods to run around the first scene load,
// before the scene's objects wake up and after the scene has loaded. The
// engine assembly's methods and the game's are kept in separate order lists;
// the engine's run first.
//
// The tables come from the build. Running them trusts no index: an entry whose
// class, assembly, namespace or method cannot be found, or whose index lies
// outside its table, is skipped without a message, like a class removed from
// the build.
//
// Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/GameManager.h"

class LoadedObjectList;

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsVeltoClass = false;
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeVeltoMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterVeltoMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

// The manager of table slot 19, or null.
RuntimeInitializeOnLoadManager* RuntimeInitializeOnLoadManagerInstance();

// Runs the engine assembly's list and then the game's: the before-load lists
// when before is true, else the after-load lists. Each list is copied first, so
// a method that changes the manager does not disturb the walk. A method that
// throws is handled by the script call layer and the walk goes on. A null
// manager runs nothing.
void RunLoadTimeMethods(RuntimeInitializeOnLoadManager* manager, bool before);

// The scene loader's event once a scene's objects are in memory, before they
// wake: runs the before-load methods for a load of mode 2 (the first scene) or
// 4; any other mode runs nothing. Registered on the engine's scene-objects
// event while the class is initialised.
void OnSceneObjectsLoaded(int32_t sceneHandle, LoadedObjectList* objects, int32_t loadMode);
