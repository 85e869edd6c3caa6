#pragma once
// GUILoadingScreen: the one cover over every scene change; it survives scene
// loads. Cover fades the background in (in real time, so a paused game still
// gets covered, and leaves the time scale at 1), then the details, raises
// SceneLeaving, saves the progress and loads the loader scene; the loader
// reports progress into the bar and calls Reveal, which fades the details
// and then the background out once the new scene is loaded and raises
// SceneRevealed. Tap selection is off while the cover is up; menu elements
// treat any state but Idle (0) as busy. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace tovanix
{
using LoadingScreenHandler = System::Action<>;

class GUILoadingScreen : public SingletonBehaviour<GUILoadingScreen>
{
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kCovering = 1;
    static constexpr int32_t kDetailsIn = 2;
    static constexpr int32_t kDownload = 3;
    static constexpr int32_t kRevealBackground = 4;
    static constexpr int32_t kRevealDetails = 5;
    static constexpr int32_t kHeld = 6;
    static constexpr int32_t kTapToContinue = 7;

    static constexpr const char* kLoaderScene = "Loader";
    static constexpr const char* kMainMenuScene = "MainMenu";
    static constexpr const char* kDownloadTextKey = "LoadingDownload";
    static constexpr const char* kContinueTextKey = "LoadingTapToContinue";
    static constexpr const char* kColorProperty = "_Color";

    float coverTime = 1.0f;
    float detailTime = 0.5f;
    Ref<VeltoEngine::GameObject> details;
    Ref<VeltoEngine::GameObject> progressFrame;
    Ref<VeltoEngine::GameObject> background;
    Ref<VeltoEngine::Behaviour> companion;
    Ref<VeltoEngine::TextMesh> text;
    Ref<Array<System::String>> tipKeys;
    float timer = 0.0f;
    int32_t state = kIdle;
    Ref<VeltoEngine::GameObject> bar;
    VeltoEngine::Color colour{1.0f, 1.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 barScale{};
    float progress = 0.0f;
    float barFullWidth = 0.0f;
    Ref<VeltoEngine::Material> detailsMaterial;
    Ref<VeltoEngine::Material> backgroundMaterial;
    Ref<VeltoEngine::Material> frameMaterial;
    Ref<VeltoEngine::Material> barMaterial;
    Ref<VeltoEngine::Material> textMaterial;
    // The download whose progress the Download state shows.
    Ref<VeltoEngine::WWW> download;

    struct StaticFields
    {
        Ref<LoadingScreenHandler> SceneLeaving;
        Ref<LoadingScreenHandler> SceneRevealed;
    };
    static inline StaticFields s_Statics;
    static void add_SceneLeaving(Ref<LoadingScreenHandler> handler);
    static void remove_SceneLeaving(Ref<LoadingScreenHandler> handler);
    static void add_SceneRevealed(Ref<LoadingScreenHandler> handler);
    static void remove_SceneRevealed(Ref<LoadingScreenHandler> handler);

    void Awake();
    void Start();
    void Update();

    int32_t GetState() { return state; }
    float GetProgress() { return progress; }
    void SetProgress(float value);
    // Fades in, then loads the loader scene (which loads the pending scene).
    virtual void Cover();
    void Reveal();
    void ShowCovered();
    // Shows the download's progress in whole percent until Reveal or Cover.
    void ShowDownload(Ref<VeltoEngine::WWW> www);
    void ShowTapToContinue();

    static void DescribeClass(ambrel::ClassBuilder<GUILoadingScreen>& c);

private:
    void SetAlpha(Ref<VeltoEngine::Material> material, float alpha);
    void SetDetailsAlpha(float alpha);
    void SetAllAlpha(float alpha);
    void SetRunning(bool running);
    void LeaveForLoader();
    void ShowDownloadPercent(int32_t percent);
};
} // namespace tovanix
