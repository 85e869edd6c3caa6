/*
 * Gives the menu scripts a simulated engine to talk to: internal calls for keys, mouse, quitting,
 * links, layers and the camera are bound to functions that use one shared MainMenuState or add a
 * line to Calls. A test sets the state, runs a script, then looks at the state and the calls. The
 * bindings are made once per process, while SetUp and TearDown replace the state's contents, so a
 * test doesn't see what the one before left there.
 */
#include "Scripts/Game/Tests/Menus/MainMenuFixture.h"

#include <algorithm>

#include "Runtime/platform/ScreenState.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"

namespace GameTests
{
namespace
{
// Texts are "text:" and the key.
class MainMenuLocalizer : public tovanix::Localizer
{
public:
    Ref<System::String> LookUp(Ref<System::String> key) override { return tovanix::Text("text:" + tovanix::Utf8(key)); }
    static void DescribeClass(ambrel::ClassBuilder<MainMenuLocalizer>& c) { c.Parent<tovanix::Localizer>(); }
};

// The loading cover, its parts left out: Cover is recorded.
class MainMenuCover : public tovanix::GUILoadingScreen
{
public:
    void Awake()
    {
        // Registers itself as the instance without the base's wake-up, so scripts that ask for the
        // loading screen reach this recorder and the absent parts aren't looked for.
        Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance =
            Ref<tovanix::GUILoadingScreen>(this);
    }
    void Start() {}
    void Update() {}
    void Cover() override { Calls().push_back("Cover"); }
    static void DescribeClass(ambrel::ClassBuilder<MainMenuCover>& c) { c.Parent<tovanix::GUILoadingScreen>(); }
};

const bool kMainMenuFixtureClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<MainMenuLocalizer>("GameTests", "MainMenuLocalizer");
        image.Add<MainMenuCover>("GameTests", "MainMenuCover");
    });

int32_t MainMenuKeyUp(int32_t key)
{
    // A query doesn't use the flag up: key 27 answers 1 until the test clears keyUp, and other
    // keys answer 0.
    return key == 27 && MainMenuState().keyUp ? 1 : 0;
}

int32_t MainMenuMouseUp(int32_t button)
{
    return button == 0 && MainMenuState().mouseUp ? 1 : 0;
}

void MainMenuQuit()
{
    Calls().push_back("Application.Quit");
}

void MainMenuOpenUrl(System::String* url)
{
    // A null address is recorded as the prefix with nothing after it.
    Calls().push_back("Application.OpenURL " + (url != nullptr ? url->ToUtf8() : std::string()));
}

void MainMenuInset(VeltoEngine::GUITexture* layer, VeltoEngine::Rect* rect)
{
    MainMenuState().insets[layer] = *rect;
}

// A layer without a recorded colour reads as a default-made Color, and the lookup leaves an entry
// for it in the map.
void MainMenuGetColour(VeltoEngine::GUITexture* layer, VeltoEngine::Color* colour)
{
    *colour = MainMenuState().layerColors[layer];
}

void MainMenuSetColour(VeltoEngine::GUITexture* layer, VeltoEngine::Color* colour)
{
    MainMenuState().layerColors[layer] = *colour;
}

VeltoEngine::Camera* MainMenuMainCamera()
{
    return static_cast<VeltoEngine::Camera*>(MainMenuState().mainCamera);
}

float MainMenuGetSize(VeltoEngine::Camera* camera)
{
    // Gives 0 for a camera whose size was never set, since the map fills in the missing entry.
    return MainMenuState().orthographicSizes[camera];
}

void MainMenuSetSize(VeltoEngine::Camera* camera, float size)
{
    MainMenuState().orthographicSizes[camera] = size;
}

// The bound functions look the state up on each call, so bindings made once still work after the
// state has been replaced.
void EnsureMainMenuNatives()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyUpInt", &MainMenuKeyUp);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &MainMenuMouseUp);
    ambrel::AddInternalCall("VeltoEngine.Application::Quit", &MainMenuQuit);
    ambrel::AddInternalCall("VeltoEngine.Application::OpenURL", &MainMenuOpenUrl);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_set_pixelInset", &MainMenuInset);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_get_color", &MainMenuGetColour);
    ambrel::AddInternalCall("VeltoEngine.GUITexture::INTERNAL_set_color", &MainMenuSetColour);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &MainMenuMainCamera);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_orthographicSize", &MainMenuGetSize);
    ambrel::AddInternalCall("VeltoEngine.Camera::set_orthographicSize", &MainMenuSetSize);
}
} // namespace

MainMenuNatives& MainMenuState()
{
    static MainMenuNatives s_State;
    return s_State;
}

void MainMenuFixture::SetUp()
{
    MenuFixture::SetUp();
    EnsureMainMenuNatives();
    MainMenuState() = MainMenuNatives();
    Calls().clear();
    AddNew<MainMenuLocalizer>("Localizer");
}

void MainMenuFixture::MakeCover()
{
    Ref<MainMenuCover> cover = AddNew<MainMenuCover>("Cover");
    // The parts a reveal shows and fills.
    cover->details = AddNew<tovanix::RNS>("CoverDetails")->get_gameObject();
    cover->bar = AddNew<tovanix::RNS>("CoverBar")->get_gameObject();
}

void MainMenuFixture::TearDown()
{
    // The wrappers point at m_LiveToken, a member of this fixture that is destroyed with the test,
    // so those pointers are cleared before the list lets the wrappers go. The list is null if Live
    // was never called.
    if (s_Live.Get() != nullptr)
        for (int32_t i = 0; i < s_Live->Count(); ++i)
            s_Live->get_Item(i)->m_CachedPtr = nullptr;
    s_Live = nullptr;
    Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
    Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance = nullptr;
    auto& cover = Statics<tovanix::GUILoadingScreen>();
    cover.SceneLeaving = nullptr;
    cover.SceneRevealed = nullptr;
    // The maps and mainCamera hold bare pointers, which don't keep a wrapper alive; s_Live did
    // that, so they are dropped along with it.
    MainMenuState() = MainMenuNatives();
    Calls().clear();
    MenuFixture::TearDown();
}

Ref<VeltoEngine::GUITexture> MainMenuFixture::MakeLayer(VeltoEngine::Color color)
{
    Ref<VeltoEngine::GUITexture> layer = Live(New<VeltoEngine::GUITexture>());
    MainMenuState().layerColors[layer.GetObject()] = color;
    return layer;
}

Ref<VeltoEngine::Camera> MainMenuFixture::MakeMainCamera()
{
    Ref<VeltoEngine::Camera> camera = Live(New<VeltoEngine::Camera>());
    // A second call replaces the camera that scripts see as the main one.
    MainMenuState().mainCamera = camera.GetObject();
    return camera;
}

void MainMenuFixture::SetScreen(int32_t width, int32_t height)
{
    GetScreenState().width = width;
    GetScreenState().height = height;
}

int32_t MainMenuFixture::CountCalls(const std::string& call)
{
    // Matches whole entries: an opened link is counted only if the text passed in includes its
    // address too.
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), call));
}
} // namespace GameTests
