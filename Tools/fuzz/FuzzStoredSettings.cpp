// The stored settings of a build read from the global settings file: player
// settings, input axes, the resource folders' table and the build settings.
// The input is one option byte, then (for the tolerant reader) a stored type
// tree in the flat form with its length in four bytes, then the object's data.
// Bit 0 of the option byte picks the other byte order, bit 1 the tolerant
// reader, bits 2-3 the class (player settings, input manager, resource
// manager, build settings). What read is used as the player uses it. The build
// settings' version check must refuse exactly the versions older than the
// oldest this engine reads (the refusal ends the player; here it is recorded).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
int s_ExitRequests = 0;

void FuzzRecordExit(int)
{
    ++s_ExitRequests;
}

void FuzzStoredSettingsClasses()
{
    PlayerSettings::RegisterClass();
    InputManager::RegisterClass();
    ResourceManager::RegisterClass();
    BuildSettings::RegisterClass();
}

template <typename TObject>
TObject* FuzzProduce()
{
    return static_cast<TObject*>(
        Object::Produce(TObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

void FuzzUsePlayerSettings(PlayerSettings& settings)
{
    settings.CheckConsistency();
    settings.OnLoaded(0);
    for (int32_t orientation = -1; orientation <= 4; ++orientation)
        (void)settings.GetAutorotationAllowed(orientation);
    bool found = false;
    for (const char* name : {"defaultScreenOrientation", "targetDevice", "accelerometerFrequency", "nothing"})
        (void)settings.GetSettingByName(name, &found);
    (void)settings.GetActiveColorSpace();
    (void)settings.productName.size();
}

void FuzzUseInput(InputManager& input)
{
    input.CheckConsistency();
    for (const InputAxis& axis : std::vector<InputAxis>(input.GetAxes()))
    {
        for (int32_t key : {axis.m_PositiveButton, axis.m_NegativeButton, axis.m_AltPositiveButton})
            input.SetKeyState(key, true);
        input.SetJoystickPosition(axis.m_JoystickNumber, axis.m_Axis, 0.5f);
    }
    input.ProcessFrame();
    for (const InputAxis& axis : std::vector<InputAxis>(input.GetAxes()))
    {
        const std::string name(axis.GetName().c_str(), axis.GetName().size());
        (void)input.GetAxisRaw(name);
        (void)input.GetButtonDown(name);
    }
    input.ClearFrameInput();
}

void FuzzUseResources(ResourceManager& resources)
{
    for (const auto& entry : resources.m_Container)
    {
        // Lookups lower the request's ASCII capitals, so a stored key with
        // capitals is never found (our writers store lower-case keys); every
        // other stored key must find itself.
        bool hasCapitals = false;
        for (const char c : entry.first)
            hasCapitals = hasCapitals || (c >= 'A' && c <= 'Z');
        const ResourceManager::Range range = resources.GetPathRange(entry.first);
        if (!hasCapitals && range.first == range.second)
            std::abort();
    }
    for (const ResourceManagerDependency& record : resources.m_DependentAssets)
        if (resources.FindDependencies(record.m_Object.GetInstanceID()) == nullptr)
            std::abort();
    (void)resources.FindDependencies(InstanceID());
}

void FuzzUseBuildSettings(BuildSettings& settings)
{
    settings.OnLoaded(0);
    const int32_t count = static_cast<int32_t>(settings.m_Scenes.size());
    for (int32_t index = -1; index <= count; ++index)
        (void)settings.GetLevelName(index);
    for (const core::string& scene : settings.m_Scenes)
    {
        (void)settings.FindSceneIndex(scene);
        (void)settings.FindSceneIndex(BuildSettings::ShortScenePath(scene));
        (void)BuildSettings::FullScenePath(scene);
    }
    (void)settings.GetRuntimeClassHash(nullptr);
    (void)settings.GetRuntimeClassHash(BuildSettings::GetClassInfoStatic());
    for (const BuildSettings::ScriptHash& entry : settings.m_ScriptHashes)
        (void)settings.GetScriptHash(entry.identity);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzStoredSettingsClasses);
    SetShellExitHandler(&FuzzRecordExit);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    switch ((stored.Options() >> 2) & 3)
    {
    case 0:
    {
        auto* settings = FuzzProduce<PlayerSettings>();
        stored.ReadInto(*settings);
        FuzzUsePlayerSettings(*settings);
        DestroyObject(settings);
        break;
    }
    case 1:
    {
        auto* manager = FuzzProduce<InputManager>();
        stored.ReadInto(*manager);
        FuzzUseInput(*manager);
        DestroyObject(manager);
        break;
    }
    case 2:
    {
        auto* resources = FuzzProduce<ResourceManager>();
        stored.ReadInto(*resources);
        FuzzUseResources(*resources);
        DestroyObject(resources);
        break;
    }
    default:
    {
        auto* settings = FuzzProduce<BuildSettings>();
        s_ExitRequests = 0;
        stored.ReadInto(*settings);
        // Refused exactly when older than the oldest readable version (the
        // check runs once per read, after the version field).
        const bool old = EngineVersion(settings->m_Version.c_str()) < EngineVersion("5.0.0a1");
        if (s_ExitRequests != (old ? 1 : 0))
            std::abort();
        FuzzUseBuildSettings(*settings);
        DestroyObject(settings);
        break;
    }
    }
    return 0;
}
