#include "Scripts/Game/Tests/Flow/HudFixture.h"

#include "Platform/kit/UserDefaults.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
// The constant exists for its initializer, which hands over the classes during static
// initialization, before a test runs. Each double names the class it derives from as its parent,
// so the script runtime sees the same inheritance as C++.
const bool s_HudTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<SpeedButtonDouble>("GameTests", "SpeedButtonDouble",
                                     [](ambrel::ClassBuilder<SpeedButtonDouble>& c)
                                     { c.Parent<tovanix::GUIButtonSpeed>(); });
        image.Add<PauseButtonDouble>("GameTests", "PauseButtonDouble",
                                     [](ambrel::ClassBuilder<PauseButtonDouble>& c)
                                     { c.Parent<tovanix::GUIButtonPause>(); });
        image.Add<PlayButtonDouble>("GameTests", "PlayButtonDouble",
                                    [](ambrel::ClassBuilder<PlayButtonDouble>& c)
                                    { c.Parent<tovanix::GUIButtonPlay>(); });
        image.Add<HudGuiDouble>("GameTests", "HudGuiDouble",
                                [](ambrel::ClassBuilder<HudGuiDouble>& c) { c.Parent<GUICameraDouble>(); });
        image.Add<ProgressStoreDouble>("GameTests", "ProgressStoreDouble",
                                       [](ambrel::ClassBuilder<ProgressStoreDouble>& c)
                                       { c.Parent<tovanix::ProgressStore>(); });
    });

VeltoEngine::AsyncOperation* HudLoadScene(System::String* name, int32_t, int32_t additive, int32_t)
{
    // Logged before the refusal check, so a refused load shows up too. Loading "Map" with additive
    // 0 gives "LoadScene Map single".
    Calls().push_back("LoadScene " + name->ToUtf8() + (additive != 0 ? " additive" : " single"));
    if (HudState().refuseLoads)
        return nullptr;
    return New<VeltoEngine::AsyncOperation>().Get();
}

int32_t HudSceneLoadDone(VeltoEngine::AsyncOperation*)
{
    // Read anew on each query and shared by all operations, so a test can hold a load open for
    // some frames and then finish it by setting the flag.
    return HudState().sceneLoadDone ? 1 : 0;
}

void EnsureHudNatives()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal", &HudLoadScene);
    ambrel::AddInternalCall("VeltoEngine.AsyncOperation::get_isDone", &HudSceneLoadDone);
}

void HudDestroyEveryObjectOf(const RuntimeClassInfo* classInfo)
{
    // The objects are collected first and destroyed afterwards, so the search is over before the
    // set of live objects changes.
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(classInfo, found, false);
    for (Object* object : found)
        DestroyObject(object);
}

Ref<VeltoEngine::GameObject> HudScriptObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

// An inactive object with a quad's mesh filter and renderer at (0, 0, 3);
// scripts added to it wake when it is activated.
GameObject* HudButtonObject(GameObject* object)
{
    object->Deactivate(0);
    object->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 3.0f));
    object->AddComponentInternal(NewTestObject<MeshFilter>());
    object->AddComponentInternal(NewTestObject<MeshRenderer>());
    return object;
}

Ref<VeltoEngine::Renderer> HudRendererOf(GameObject* object)
{
    return HudScriptObject(object)->GetComponent<VeltoEngine::Renderer>();
}
} // namespace

// Returns a reference to one process-wide instance, which lets SetUp replace its contents while
// the registered natives go on reading the same object.
HudNatives& HudState()
{
    static HudNatives s_State;
    return s_State;
}

void SpeedButtonDouble::PlayClick()
{
    Calls().push_back("Speed.Click");
}

void PauseButtonDouble::PlayClick()
{
    // The requested speed is read at the moment of the click, so the log shows whether the click
    // came before or after a speed change.
    Calls().push_back("Pause.Click requested " + HudFixture::RequestedSpeedText());
}

void PlayButtonDouble::PlayClick()
{
    Calls().push_back("Play.Click");
}

void HudGuiDouble::ShowPauseScreen(bool show)
{
    Calls().push_back(std::string("Gui.ShowPauseScreen ") + (show ? "1" : "0") + " requested " +
                      HudFixture::RequestedSpeedText());
}

std::string HudFixture::RequestedSpeedText()
{
    // Reads the requested value and not GetSpeed(), which still gives the old speed until the
    // clock's next frame.
    return std::to_string(Statics<tovanix::GameClock>().requestedSpeed);
}

void HudFixture::SetUp()
{
    BattleFixture::SetUp();
    EnsureHudNatives();
    // Undoes what the last test set: loads are accepted again and report not done.
    HudState() = HudNatives();
    SetCurrentGfxDevice(&m_Device);
}

GameObject* HudFixture::MakeHudObject(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    // TearDown and DestroyBattle work from this list, so an object created without it would not be
    // destroyed by their loops over HUD objects.
    m_HudObjects.push_back(object);
    return object;
}

void HudFixture::BuildHud()
{
    // Has to come first: the lines below copy screens from gui and use the battle's coins and
    // loading screen.
    BuildBattle();
    hud = AddNew<HudGuiDouble>("HUD GUI");
    // The HUD's GUI publishes itself as the GUICamera instance when it wakes, so it is given the
    // same screens as the battle's own GUI.
    hud->levelEndScreen = gui->levelEndScreen;
    hud->screenStack = gui->screenStack;
    hud->overlay = gui->overlay;
    coins->coinContainer = HudScriptObject(MakeHudObject("Coins"));
    Ref<tovanix::GUILoadingScreen> loading = tovanix::GUILoadingScreen::get_Instance();
    loading->bar = HudScriptObject(MakeHudObject("Bar"));
    loading->progressFrame = HudScriptObject(MakeHudObject("Frame"));
    loading->details = HudScriptObject(MakeHudObject("Details"));
    loading->barFullWidth = 1.0f;

    GameObject* speedObject = HudButtonObject(MakeHudObject("Speed"));
    // The fixture never assigns the button's picture field. The button has to find this component
    // itself, so it must be on the object before activation.
    Ref<tovanix::FastGUITextureC> picture =
        ScriptOf<tovanix::FastGUITextureC>(AddScript<tovanix::FastGUITextureC>(*speedObject));
    picture->size = VeltoEngine::Vector2(1.0f, 1.0f);
    picture->uvMin = VeltoEngine::Vector2(0.0f, 0.0f);
    picture->uvMax = VeltoEngine::Vector2(0.5f, 0.5f);
    speed = ScriptOf<SpeedButtonDouble>(AddScript<SpeedButtonDouble>(*speedObject));
    speed->renderer = HudRendererOf(speedObject);
    speed->fastRegion = VeltoEngine::Vector4(0.5f, 0.0f, 1.0f, 0.5f);
    // Activation wakes the scripts, so renderer, fastRegion and the picture's corners must all be
    // set above this line.
    speedObject->Activate();

    GameObject* pauseObject = HudButtonObject(MakeHudObject("Pause"));
    pause = ScriptOf<PauseButtonDouble>(AddScript<PauseButtonDouble>(*pauseObject));
    pauseObject->Activate();

    GameObject* playObject = HudButtonObject(MakeHudObject("Play"));
    play = ScriptOf<PlayButtonDouble>(AddScript<PlayButtonDouble>(*playObject));
    play->renderer = HudRendererOf(playObject);
    playObject->Activate();

    RunScriptTestFrame(); // the buttons' start steps
    // Drops what building and the start steps logged, so a test's log begins empty.
    Calls().clear();
}

bool HudFixture::RendererShown(Ref<VeltoEngine::MonoBehaviour> button)
{
    // Looks the renderer up on the object and not through the button's own field, so it also works
    // for the pause button, which is given no renderer in BuildHud.
    return button->get_gameObject()->GetComponent<VeltoEngine::Renderer>()->get_enabled();
}

void HudFixture::DestroyBattle()
{
    // Goes from newest to oldest, so objects built on top of others are destroyed before the ones
    // they refer to.
    for (auto it = m_HudObjects.rbegin(); it != m_HudObjects.rend(); ++it)
        if (ResolveInstanceID((*it)->GetInstanceID()) != nullptr)
            DestroyScriptTestObject(*it);
    m_HudObjects.clear();
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (*it != nullptr && ResolveInstanceID((*it)->GetInstanceID()) != nullptr)
            DestroyScriptTestObject(*it);
    m_Objects.clear();
    // Monsters are reached through the active and pool lists, since those created during play need
    // not be in m_Objects.
    if (monsters.GetObject() != nullptr && monsters->active.GetObject() != nullptr)
        for (auto* list : {monsters->active.Get(), monsters->pool.Get()})
            for (int32_t i = 0; i < list->Count(); ++i)
                if (VeltoEngine::Object::Exists((*list)[i]))
                    if (GameObject* native = NativeOf((*list)[i]->get_gameObject()))
                        DestroyScriptTestObject(native);
    RunScriptTestFrame();
    ResetClock();
}

void HudFixture::ReopenPreferences()
{
    // Must come before the close, so that pending values reach the file. Open then reads the file
    // again, and what was not written there is gone.
    PlayerPrefs::Sync();
    kit::UserDefaults::Standard().Close();
    PlayerPrefs::Open(m_PrefsPath);
}

void HudFixture::TearDown()
{
    for (auto it = m_HudObjects.rbegin(); it != m_HudObjects.rend(); ++it)
        if (ResolveInstanceID((*it)->GetInstanceID()) != nullptr)
            DestroyScriptTestObject(*it);
    m_HudObjects.clear();
    BattleFixture::TearDown();
    // Meshes are objects in their own right and do not go away with the GameObject that showed
    // them, so they are swept up separately.
    HudDestroyEveryObjectOf(::Mesh::GetClassInfoStatic());
    // m_Device is a member and dies with the fixture, so it must not stay the current device. It
    // is let go after the meshes are destroyed.
    SetCurrentGfxDevice(nullptr);
    auto& pauseStatics = Statics<tovanix::GUIButtonPause>();
    // These statics outlive the test. A listener or instance left here would carry over into the
    // next one.
    pauseStatics.PausePressed = nullptr;
    pauseStatics.Instance = nullptr;
    speed = nullptr;
    pause = nullptr;
    play = nullptr;
    hud = nullptr;
}
} // namespace GameTests
