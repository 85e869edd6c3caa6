#pragma once
// The fixture battle with the HUD on top: the three corner buttons on objects
// of their own (each with a real mesh renderer; the speed button's picture a
// real quad), a GUI double with the screen corners (-400, -300) and
// (400, 300) that records its pause screen and tower-bar save and restore, a
// coin container for the coin save, and the loading screen's bar. Scene
// loads are recorded ("LoadScene name single") and report done when the test
// says so (or are refused). Buttons record their clicks with the clock's requested speed.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/SceneLoader.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
class SpeedButtonDouble : public tovanix::GUIButtonSpeed
{
protected:
    void PlayClick() override;
};
class PauseButtonDouble : public tovanix::GUIButtonPause
{
protected:
    void PlayClick() override;
};
class PlayButtonDouble : public tovanix::GUIButtonPlay
{
protected:
    void PlayClick() override;
};

// Publishes itself and answers the corners; the rest of the GUI's life cycle
// is not run.
class HudGuiDouble : public GUICameraDouble
{
public:
    void Awake() { Statics<tovanix::GUICamera>().Instance = Ref<tovanix::GUICamera>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    VeltoEngine::Vector3 GetScreenTopRight() override { return VeltoEngine::Vector3(400.0f, 300.0f, 0.0f); }
    VeltoEngine::Vector3 GetScreenBottomLeft() override { return VeltoEngine::Vector3(-400.0f, -300.0f, 0.0f); }
    void ShowPauseScreen(bool show) override;
    void SaveTowerBar() override { Calls().push_back("Gui.SaveTowerBar"); }
    void RestoreTowerBar() override { Calls().push_back("Gui.RestoreTowerBar"); }
};

class ProgressStoreDouble : public tovanix::ProgressStore
{
public:
    void Push() override { Calls().push_back("Progress.Push"); }
};

struct HudNatives
{
    bool sceneLoadDone = false;
    // The engine refuses every load (an unknown scene): no operation.
    bool refuseLoads = false;
};
HudNatives& HudState();

class HudFixture : public BattleFixture
{
public:
    // The clock's requested speed, as text.
    static std::string RequestedSpeedText();

protected:
    void SetUp() override;
    void TearDown() override;

    // The battle, its HUD and their start steps (level not started yet).
    void BuildHud();
    // Destroys every object of the battle and HUD, keeping the preference
    // file: what a player restart leaves behind.
    void DestroyBattle();
    // The preference file written and read back from disk.
    void ReopenPreferences();

    // A new active object (destroyed with the battle) carrying a T.
    template <typename T>
    Ref<T> AddNew(const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_HudObjects.push_back(object);
        return ScriptOf<T>(AddScript<T>(*object));
    }
    GameObject* MakeHudObject(const char* name);
    static bool RendererShown(Ref<VeltoEngine::MonoBehaviour> button);

    static inline Ref<SpeedButtonDouble> speed;
    static inline Ref<PauseButtonDouble> pause;
    static inline Ref<PlayButtonDouble> play;
    static inline Ref<HudGuiDouble> hud;
    std::vector<GameObject*> m_HudObjects;
    RecordingGfxDevice m_Device;
};
} // namespace GameTests
