/*
 * Decides once, in Start, which scene follows the loader scene, then advances the loading bar from
 * Update. Start stores the running load and whether it leads to the GUI scene, and Update picks
 * its bar rule from these two. A pending name wins over a saved resume, and the main menu scene is
 * the fallback. The progress value itself lives in the loading screen, so each Update reads it
 * back before adding a step.
 */
#include "Scripts/Game/Flow/SceneLoader.h"

#include <string>

#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace tovanix
{
namespace
{
// The bar of a menu scene moves this much a frame up to 1; a level's moves
// half of it up to the loader's share, the rest belongs to GUICamera.
constexpr float kLoaderMenuStep = 0.2f;
constexpr float kLoaderLevelStep = 0.1f;
constexpr float kLoaderLevelShare = 0.2f;

Ref<VeltoEngine::AsyncOperation> LoaderLoad(Ref<System::String> name)
{
    return VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
        name, VeltoEngine::SceneManagement::LoadSceneMode::Single);
}

// The std::string on the left makes this a comparison of characters; two plain pointers would
// compare addresses.
bool LoaderIsScene(const std::string& name, const char* scene)
{
    return name == scene;
}
} // namespace

// The match is exact and case-sensitive: "Credits" is a menu scene, while "credits" would be
// treated as a level.
bool SceneLoader::IsMenuScene(Ref<System::String> name)
{
    const std::string text = Utf8(name);
    for (const char* scene :
         {GUILoadingScreen::kMainMenuScene, keys::kReturnScene, keys::kAlternativeReturnScene, kFourthMenuScene})
        if (LoaderIsScene(text, scene))
            return true;
    return false;
}

void SceneLoader::Start()
{
    Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
    // Update adds to whatever the screen holds, so the bar must start again from zero here.
    loading->SetProgress(0.0f);
    pendingScene = SaveManager::GetString(Text(keys::kPendingScene), Text(""));
    const std::string pending = Utf8(pendingScene);
    if (!pending.empty())
    {
        loading->ShowCovered();
        if (!IsMenuScene(pendingScene))
        {
            // A level: the GUI scene brings it in and reads the pending
            // scene itself, so it stays stored.
            LoadGuiScene();
            return;
        }
        if (LoaderIsScene(pending, GUILoadingScreen::kMainMenuScene) || LoaderIsScene(pending, keys::kReturnScene))
            ProgressStore::get_Instance()->Push();
        operation = LoaderLoad(pendingScene);
        return;
    }
    if (SaveManager::ReadIntOrReset(keys::kResumeFlag, 0) != 0)
    {
        loading->ShowCovered();
        // The GUI scene finds its level through the pending key, so the resume scene has to be
        // copied there before that load starts.
        SaveManager::SetString(
            Text(keys::kPendingScene),
            SaveManager::GetString(Text(keys::kResumeScene), Text(GUILoadingScreen::kMainMenuScene)));
        LoadGuiScene();
        return;
    }
    operation = LoaderLoad(Text(GUILoadingScreen::kMainMenuScene));
    loading->ShowCovered();
}

void SceneLoader::LoadGuiScene()
{
    // Switches Update to the level rule, which holds the bar at the loader's share.
    loadingGuiScene = true;
    operation = LoaderLoad(Text(keys::kGuiSceneName));
    SaveManager::DeleteKey(Text(keys::kResumeConsumed));
}

void SceneLoader::Update()
{
    Ref<GUILoadingScreen> loading = GUILoadingScreen::get_Instance();
    const float p = loading->GetProgress();
    float next = 0.0f;
    if (loadingGuiScene)
    {
        // From 0 the bar goes to 0.1, then 0.2, and stays there however long the load takes.
        next = p + kLoaderLevelStep < kLoaderLevelShare ? p + kLoaderLevelStep : kLoaderLevelShare;
    }
    else
    {
        // A load the engine refused has no operation: the bar still fills.
        const bool done = operation.GetObject() != nullptr && operation->get_isDone();
        // From 0 the bar needs five frames to reach 1 (0.2, 0.4, 0.6, 0.8, 1). It counts frames
        // rather than load progress, so it can be full before the load is done, and a finished
        // load fills it at once.
        next = (p + kLoaderMenuStep > 1.0f || done) ? 1.0f : p + kLoaderMenuStep;
    }
    loading->SetProgress(next);
}

void SceneLoader::DescribeClass(ambrel::ClassBuilder<SceneLoader>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SceneLoader, pendingScene, kRunTime)
        .VELTO_FIELD(SceneLoader, operation, kRunTime)
        .VELTO_FIELD(SceneLoader, loadingGuiScene, kRunTime)
        .VELTO_METHOD(SceneLoader, IsMenuScene);
}
} // namespace tovanix
