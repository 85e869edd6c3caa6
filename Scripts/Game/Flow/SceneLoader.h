#pragma once
// tovanix.SceneLoader: the component of the loader scene, the small scene the
// loading screen loads between two parts of the game. Its start step reads
// the pending-scene preference and starts one asynchronous single-mode load:
// a level goes through the battle GUI scene (the pending scene stays stored
// for GUICamera and Level), a menu scene loads directly (the start and return
// scenes push the progress to the cloud first), and with nothing pending a
// saved battle is resumed or the start scene loads. Its update moves the
// loading screen's bar: +0.2 a frame up to 1 for a menu scene, +0.1 a frame up
// to 0.2 for a level (GUICamera finishes the bar). The loaded scene replaces
// this one. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class SceneLoader : public VeltoEngine::MonoBehaviour
{
public:
    // The fourth menu scene beside the start scene and the two return
    // scenes (GUILoadingScreen and GameKeys.h name those): every other
    // pending name is a level.
    static constexpr const char* kFourthMenuScene = "Credits";

    Ref<System::String> pendingScene;
    Ref<VeltoEngine::AsyncOperation> operation;
    bool loadingGuiScene = false;

    void Start();
    void Update();

    static bool IsMenuScene(Ref<System::String> name);

    static void DescribeClass(ambrel::ClassBuilder<SceneLoader>& c);

private:
    void LoadGuiScene();
};
} // namespace tovanix
