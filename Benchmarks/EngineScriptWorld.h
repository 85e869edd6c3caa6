#pragma once
// The script world of benchmarks that call natives: the object model with
// game objects and transforms, the engine's script image with the engine's
// internal calls, the script runtime and a MonoManager over "VeltoEngine.dll".
// Runs once, before the first case.
#include <cstdarg>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

// registerClasses, when given, registers further engine classes before the
// class registry is set up.
inline void StartEngineScriptWorldForBenchmarks(void (*registerClasses)() = nullptr)
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    RegisterTransformModule();
    MonoManager::RegisterClass();
    RegisterMessageParameterTypes();
    if (registerClasses != nullptr)
        registerClasses();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();

    VeltoEngine::RegisterVeltoEngineImage();
    InstallEngineInternalCallRegistrar();
    InitializeScriptRuntime(0, nullptr, "");
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    manager->SetAssemblyNames(names);
    // The interface image does not carry every class the caches name yet;
    // those misses are expected here.
    ConsolePrintCallback quiet = [](int, const char*, va_list) { return false; };
    SetConsolePrintCallback(quiet);
    manager->InitializeAfterLoad();
    SetConsolePrintCallback(nullptr);
}
