#pragma once
// The GUI scene on the input battle: a real GUICamera with its own GUI
// camera, a pause screen, an info panel and the tower buttons under their
// root, each button a real GUITowerButton with a fill quad (a mesh object),
// a waiting-overlay renderer, a ready highlight and a slide mover, building a
// bare tower whose level cost the test sets. Scene loads, the camera list,
// coroutines and the ray of each camera are stand-in natives: a load is done
// when the test says so, a started coroutine is only recorded (the test
// steps it), and only the GUI camera's ray reaches the ground under the
// pointer (any other camera's ray misses everything).
#include <functional>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Tests/Flow/InputFixture.h"

namespace GameTests
{
// Records "Fx.PlayAt <id> (x,y,z)".
class FxDouble : public tovanix::FxManager
{
public:
    void Awake() { Statics<tovanix::FxManager>().Instance = Ref<tovanix::FxManager>(this); }
    void PlayAt(int32_t effectId, VeltoEngine::Vector3 position) override;
};
// A pause screen without its scene parts.
class PauseScreenDouble : public tovanix::PauseMenu
{
public:
    void Awake() {}
    void Start() {}
    void OnDestroy() override {}
    void Init() override {}
};
// Records the GUI press message: "GuiPress <object> <finger>".
class GuiPressReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void Press(int32_t fingerId);
};

struct GuiWorld
{
    std::vector<std::string> loads;
    bool loadDone = false;
    // The engine's camera list, in order.
    std::vector<System::Object*> cameras;
};
GuiWorld& Gui();

class GuiFixture : public InputFixture
{
public:
    static inline Ref<VeltoEngine::Camera> guiView;
    static inline Ref<System::Collections::Generic::List<System::Object>> routines;

protected:
    void SetUp() override;
    void TearDown() override;

    // The battle, then the GUI scene with one button per prefab name (the
    // level offers the first `offered` of them). With `levelLoaded` false the
    // GUI wakes before any level exists, as when the loader brings it in.
    void BuildGui(const std::vector<std::string>& prefabNames, int32_t offered, bool levelLoaded = true);
    // The pending-scene preference the GUI reads when it wakes.
    std::string m_PendingScene = "Stage_21";
    // False: BuildGui makes the buttons without their slide.
    bool m_ButtonsSlide = true;
    // Run by BuildGui just before the GUI wakes (its buttons are made).
    std::function<void()> m_BeforeGuiWakes;
    // Runs the recorded coroutines one step each; false when none is left.
    bool StepRoutines();
    Ref<tovanix::GUITowerButton> ButtonOf(const std::string& prefabName);
    Ref<VeltoEngine::GameObject> PrefabOf(const std::string& prefabName);
    // The x of each shown button, in bar order.
    std::vector<float> ShownX();
    // A camera script object of the test (a component stands in for it).
    Ref<VeltoEngine::Camera> MakeCamera(const char* name);
    GameObject* MakeMeshObject(const char* name);

    static inline Ref<tovanix::GUICamera> camera;
    static inline Ref<tovanix::GUILoadingScreen> loading;
    static inline Ref<Array<VeltoEngine::GameObject>> prefabs;
    RecordingGfxDevice m_Device;
};
} // namespace GameTests
