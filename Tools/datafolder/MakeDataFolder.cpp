// velto_make_data: writes the smallest data folder the player starts on, with
// the engine's own serialized-file writer: "<bundle>/Data/globalgamemanagers"
// holding the global managers start-up reads (each at local path ID slot + 1)
// and "globalgamemanagers.assets" holding the preload data at local path ID 1.
// The time and delayed-call managers are there too, so a run on the folder has
// a game clock, and an empty resource manager. "velto default resources"
// holds the built-in resources and shaders (DataFolderFiles.h), the shaders
// named in the ScriptMapper (slot 4). There is no scene yet. Variants make the
// broken folders the failure tests use:
//   complete      the folder above (default)
//   wrong-input   graphics settings where the input manager belongs (path ID 2)
//   no-preload    the assets file without its preload data
//   no-settings   "Data" without "globalgamemanagers"
//   landscape-right  the complete folder with the player settings' default
//                 orientation landscape right (2) and autorotation to
//                 landscape left turned off
// Usage: velto_make_data <bundle folder> [variant]. Exit status 0 on success.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Tools/datafolder/DataFolderFiles.h"

namespace
{
Object* MakeDataObject(const RuntimeClassInfo* classInfo)
{
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return object;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: velto_make_data <bundle folder> [complete|wrong-input|no-preload|no-settings|landscape-right]\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string variant = argc == 3 ? argv[2] : "complete";
    if (variant != "complete" && variant != "wrong-input" && variant != "no-preload" && variant != "no-settings" &&
        variant != "landscape-right")
    {
        std::fprintf(stderr, "velto_make_data: unknown variant %s\n", variant.c_str());
        return 2;
    }
    const std::string data = bundle + "/Data";
    mkdir(bundle.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    std::remove((data + "/globalgamemanagers").c_str());
    std::remove((data + "/globalgamemanagers.assets").c_str());
    std::remove((data + "/velto default resources").c_str());
    if (variant == "no-settings")
        return 0;

    PlayerInitRuntime();
    InitializeEngine();
    PersistentManager* manager = CreatePersistentManager();

    BuildSettings* build = static_cast<BuildSettings*>(MakeDataObject(BuildSettings::GetClassInfoStatic()));
    build->m_Scenes.PushBack(core::string("Assets/Scenes/Start.velto"));
    build->m_Version = kEngineVersionText;
    build->m_GraphicsAPIs.PushBack(11);
    build->m_GraphicsAPIs.PushBack(8);
    QualitySettings* quality = static_cast<QualitySettings*>(MakeDataObject(QualitySettings::GetClassInfoStatic()));
    quality->Reset();
    for (QualitySetting& level : quality->m_QualitySettings)
        level.antiAliasing = 0;
    const RuntimeClassInfo* inputClass =
        variant == "wrong-input" ? GraphicsSettings::GetClassInfoStatic() : InputManager::GetClassInfoStatic();
    PlayerSettings* settings = static_cast<PlayerSettings*>(MakeDataObject(PlayerSettings::GetClassInfoStatic()));
    // The player checks script input from their first frames, which a splash
    // would hold back until it has faded (the player's tests cover the splash).
    settings->GetSplashScreenSettings().m_ShowVeltoSplashScreen = false;
    if (variant == "landscape-right")
    {
        settings->defaultScreenOrientation = 2;
        settings->allowedAutorotateToLandscapeLeft = false;
    }
    ScriptMapper* mapper = static_cast<ScriptMapper*>(MakeDataObject(ScriptMapper::GetClassInfoStatic()));
    const std::vector<std::pair<int64_t, Object*>> managers = {
        {1, settings},
        {2, MakeDataObject(inputClass)},
        {4, MakeDataObject(AudioManager::GetClassInfoStatic())},
        {5, mapper},
        {7, MakeDataObject(GraphicsSettings::GetClassInfoStatic())},
        {8, MakeDataObject(TimeManager::GetClassInfoStatic())},
        {9, MakeDataObject(DelayedCallManager::GetClassInfoStatic())},
        {10, MakeDataObject(PhysicsManager::GetClassInfoStatic())},
        {11, build},
        {12, quality},
        {13, MakeDataObject(ResourceManager::GetClassInfoStatic())},
        {20, MakeDataObject(RuntimeInitializeOnLoadManager::GetClassInfoStatic())},
    };
    std::vector<std::pair<int64_t, Object*>> assets;
    if (variant != "no-preload")
        assets.push_back({1, MakeDataObject(PreloadData::GetClassInfoStatic())});

    // The built-in resources first: they name their shaders in the mapper.
    const bool written = WriteBuiltinResources(*manager, data + "/velto default resources", *mapper) &&
                         WriteDataObjects(*manager, data + "/globalgamemanagers", managers) &&
                         WriteDataObjects(*manager, data + "/globalgamemanagers.assets", assets);
    for (const auto& entry : managers)
        DestroyObject(entry.second);
    for (const auto& entry : assets)
        DestroyObject(entry.second);
    DestroyPersistentManager();
    PlayerCleanupRuntime();
    return written ? 0 : 1;
}
