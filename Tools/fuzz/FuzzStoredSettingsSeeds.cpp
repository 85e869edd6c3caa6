#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/platform/InputManager.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// The stored settings of the global settings file, each away from its
// defaults; the build settings once of a readable version and once of one the
// version check refuses.
void StoredSettingsSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* player = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    player->Reset();
    player->companyName = "Seed Company";
    player->productName = "Seed Product";
    player->defaultScreenOrientation = 3;
    ObjectReadSeed(*player, 0, "player-settings", "stored_settings");
    DestroyObject(player);

    auto* input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    ObjectReadSeed(*input, 4, "input-axes", "stored_settings");

    auto* resources = static_cast<ResourceManager*>(
        Object::Produce(ResourceManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    resources->m_Container.emplace(core::string("textures/logo"), PPtr<Object>(input));
    resources->m_Container.emplace(core::string("levels/first"), PPtr<Object>(input));
    resources->m_Container.emplace(core::string("textures/logo"), PPtr<Object>(resources));
    ResourceManagerDependency dependency;
    dependency.m_Object = PPtr<Object>(input);
    dependency.m_Dependencies.push_back(PPtr<Object>(resources));
    resources->m_DependentAssets.push_back(dependency);
    ObjectReadSeed(*resources, 8, "resources", "stored_settings");
    DestroyObject(resources);
    DestroyObject(input);

    auto* build = static_cast<BuildSettings*>(
        Object::Produce(BuildSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    build->m_Scenes.PushBack(core::string("Assets/Levels/First.velto"));
    build->m_Scenes.PushBack(core::string("Assets/Levels/Second.velto"));
    build->m_GraphicsAPIs.PushBack(11);
    build->m_Version = "5.6.3f1";
    ObjectReadSeed(*build, 12, "build-settings", "stored_settings");
    build->m_Version = "4.7.2f1";
    ObjectReadSeed(*build, 12, "build-settings-refused", "stored_settings");
    DestroyObject(build);
}
} // namespace fuzzseeds
