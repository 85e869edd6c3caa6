#pragma once
// The main menu scenes' test world, on the menus' one: recording natives for
// the back key, the pointer release, quitting and links, the screen layers
// (GUITexture inset and colour per wrapper), the main camera (a stand-in
// whose orthographic size is kept) and the screen size. Stand-in wrappers
// made with Live() count as alive engine objects until the test ends.
#include <map>
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace GameTests
{
struct MainMenuNatives
{
    bool keyUp = false;
    bool mouseUp = false;
    std::map<System::Object*, VeltoEngine::Rect> insets;
    std::map<System::Object*, VeltoEngine::Color> layerColors;
    std::map<System::Object*, float> orthographicSizes;
    System::Object* mainCamera = nullptr;
};
MainMenuNatives& MainMenuState();

class MainMenuFixture : public MenuFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Marks a stand-in wrapper as a live engine object.
    template <typename T>
    Ref<T> Live(Ref<T> wrapper)
    {
        wrapper->m_CachedPtr = &m_LiveToken;
        if (s_Live.Get() == nullptr)
            s_Live = New<System::Collections::Generic::List<VeltoEngine::Object>>();
        s_Live->Add(Ref<VeltoEngine::Object>(wrapper));
        return wrapper;
    }
    Ref<VeltoEngine::GUITexture> MakeLayer(VeltoEngine::Color color);
    static VeltoEngine::Color LayerColor(Ref<VeltoEngine::GUITexture> layer)
    {
        return MainMenuState().layerColors[layer.GetObject()];
    }
    // The main camera the scripts see.
    Ref<VeltoEngine::Camera> MakeMainCamera();
    static float MainCameraSize() { return MainMenuState().orthographicSizes[MainMenuState().mainCamera]; }
    static void SetScreen(int32_t width, int32_t height);
    // A loading cover that records "Cover".
    void MakeCover();
    static int32_t CountCalls(const std::string& call);

    // Script references live where the collector looks: in static data (a
    // fixture is on the C++ heap).
    static inline Ref<System::Collections::Generic::List<VeltoEngine::Object>> s_Live;
    char m_LiveToken = 0;
};
} // namespace GameTests
