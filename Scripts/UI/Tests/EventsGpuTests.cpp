// Taps on a button and a toggle in the started player (fake clock): an event
// system with the standalone input module, an overlay canvas with a graphic
// raycaster, a button over a white quad and a toggle with a white mark, all
// made in code. The touch goes through the
// platform's touch table as the shell hands touches over; the player loop
// runs the event system, and the canvas overlay pass draws on the GLES
// device (Mesa's surfaceless EGL), read back after each frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace UIEventsGpuTests
{
// The default quad.
class UIEventsQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
constexpr int32_t kUIEventsFrameSize = 64;
double s_UIEventsGpuNow = 0.0;

void DescribeUIEventsGpuClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIEventsQuadGraphic>("UIEventsGpuTests", "UIEventsQuadGraphic",
                                   [](ambrel::ClassBuilder<UIEventsQuadGraphic>& c)
                                   { c.Parent<VeltoEngine::UI::Graphic>(); });
}

template <typename T>
T* UIEventsGpuNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// An active object with a rectangle transform of the size, pivot and anchors
// at the lower left corner.
GameObject* UIEventsGpuRectObject(const char* name, Transform* parent, float x, float y, float width, float height)
{
    GameObject* gameObject = UIEventsGpuNew<GameObject>();
    gameObject->SetName(name);
    auto* rect = UIEventsGpuNew<UI::RectTransform>();
    gameObject->AddComponentInternal(rect);
    gameObject->SetActive(true);
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetPivot(Vector2f(0.0f, 0.0f));
    rect->SetSizeDelta(Vector2f(width, height));
    if (parent != nullptr)
        rect->SetParent(parent, kTransformWorldPositionStays);
    rect->SetAnchoredPosition(Vector2f(x, y));
    return gameObject;
}

Shader* UIEventsGpuDefaultShader()
{
    for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        if (asset.description.name != "UI/Default")
            continue;
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(asset.description, data));
        auto* shader = UIEventsGpuNew<Shader>();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
    ADD_FAILURE() << "no UI/Default";
    return nullptr;
}

// A script component of the class, added as loading a scene adds one.
::MonoBehaviour* UIEventsGpuAddScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    gameObject.AttachComponentNoNotify(behaviour);
    behaviour->SetEnabled(true);
    const InstanceID id = behaviour->GetInstanceID();
    behaviour->SetScriptClass(klass);
    if (FindInstanceIDInMemory(id) != behaviour)
        return nullptr;
    gameObject.FinishAddingComponent(behaviour);
    return FindInstanceIDInMemory(id) == behaviour ? behaviour : nullptr;
}

std::array<int, 4> UIEventsGpuTexel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
{
    const size_t at = static_cast<size_t>((y * kUIEventsFrameSize + x) * 4);
    if (at + 4 > pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// One player frame 1/60 s after the last, then the display's cameras and
// its overlay canvases, read back.
std::vector<uint8_t> UIEventsGpuFrame(GlesTestContext& gles)
{
    s_UIEventsGpuNow += 1.0 / 60.0;
    TouchTable::UpdatePhases(); // as the shell does before each frame
    PlayerLoop();
    GetCameraRegistry()->RenderCameras(0, nullptr);
    RenderCanvasOverlayHook(0);
    return gles.ReadPixels();
}

// With VELTO_UI_EVENTS_CAPTURE set to a folder, the frame as a PNG there.
void UIEventsCapture(const std::vector<uint8_t>& frame, const char* name)
{
    const char* folder = std::getenv("VELTO_UI_EVENTS_CAPTURE");
    if (folder == nullptr)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    WritePNG(frame.data(), kUIEventsFrameSize, kUIEventsFrameSize, kUIEventsFrameSize * 4, TextureFormat::RGBA32, file,
             [](void* sink, const void* bytes, size_t count)
             { std::fwrite(bytes, 1, count, static_cast<FILE*>(sink)); });
    std::fclose(file);
}

const char g_UIEventsView = 0; // the view the scripted finger touches

// One finger event in the 64 × 64 view (points from the top left).
void UIEventsTouch(int32_t phase, float x, float y)
{
    PlatformTouch finger;
    finger.id = 7;
    finger.view = &g_UIEventsView;
    finger.phase = phase;
    finger.x = finger.previousX = x;
    finger.y = finger.previousY = y;
    finger.viewWidth = static_cast<float>(kUIEventsFrameSize);
    finger.viewHeight = static_cast<float>(kUIEventsFrameSize);
    TouchTable::ProcessTouchEvents(&finger, 1, &finger, 1);
}

int s_UIEventsClicks = 0;

TEST(UIEventsGpuTest, ATapPressesTheButtonTintsItAndClicksOnceAndATapOnTheToggleShowsItsMark)
{
    using namespace VeltoEngine::UI;
    VeltoEngine::RegisterVeltoEngineImage();
    VeltoEngine::UI::SetUIImageExtension(&DescribeUIEventsGpuClasses);
    ASSERT_TRUE(VeltoEngine::UI::RegisterUIImage());
    SetBatchMode(true);
    const std::string bundle = MakeTestBundle(true);
    StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle + "/Data").c_str(), bundle.c_str()));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    GlesTestContext gles;
    ASSERT_TRUE(gles.Create(kUIEventsFrameSize, kUIEventsFrameSize));
    ASSERT_TRUE(gles.Device()->CreateBackBuffer(kUIEventsFrameSize, kUIEventsFrameSize));
    CreateGlobalPassApplyContext();
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    GetScreenState().width = kUIEventsFrameSize;
    GetScreenState().height = kUIEventsFrameSize;
    TimeManagerInstance()->SetRealtimeClock([] { return s_UIEventsGpuNow; });
    TimeManagerInstance()->ResetTime(true);
    InstallEngineInternalCallRegistrar();
    ASSERT_TRUE(InitializeScriptRuntime(0, nullptr, ""));
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
    {
        manager = UIEventsGpuNew<MonoManager>();
        SetManagerInTable(kMonoManagerSlot, manager);
    }
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    names.PushBack(core::string(VeltoEngine::UI::kUIImageName, kMemString));
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
    TouchTable::SetViewTouchProcessing(&g_UIEventsView, 2);

    GameObject* cameraObject = UIEventsGpuNew<GameObject>();
    cameraObject->SetName("camera");
    cameraObject->AddComponentInternal(UIEventsGpuNew<Transform>());
    cameraObject->SetActive(true);
    auto* camera = UIEventsGpuNew<Camera>();
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    cameraObject->AddComponentInternal(camera);

    // The event system and its module, as a scene would hold them.
    GameObject* systemObject = UIEventsGpuNew<GameObject>();
    systemObject->SetName("event system");
    systemObject->AddComponentInternal(UIEventsGpuNew<Transform>());
    systemObject->SetActive(true);
    ASSERT_NE(UIEventsGpuAddScript(*systemObject, ambrel::ClassOf<EventSystem>()), nullptr);
    ASSERT_NE(UIEventsGpuAddScript(*systemObject, ambrel::ClassOf<StandaloneInputModule>()), nullptr);

    GameObject* canvasObject =
        UIEventsGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kUIEventsFrameSize, kUIEventsFrameSize);
    auto* canvas = UIEventsGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    ASSERT_NE(UIEventsGpuAddScript(*canvasObject, ambrel::ClassOf<GraphicRaycaster>()), nullptr);

    // The button: a white quad over (16, 16)-(48, 48) that it tints.
    GameObject* element = UIEventsGpuRectObject("button", canvasObject->GetTransform(), 16.0f, 16.0f, 32.0f, 32.0f);
    auto* renderer = UIEventsGpuNew<UI::CanvasRenderer>();
    element->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* quad = UIEventsGpuAddScript(*element, ambrel::ClassOf<UIEventsQuadGraphic>());
    ASSERT_NE(quad, nullptr);
    Ref<UIEventsQuadGraphic> graphic = Ref<UIEventsQuadGraphic>::FromObject(quad->GetInstance());
    Material* material = Material::CreateWithShader(UIEventsGpuDefaultShader(), 0);
    graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    ::MonoBehaviour* buttonBehaviour = UIEventsGpuAddScript(*element, ambrel::ClassOf<Button>());
    ASSERT_NE(buttonBehaviour, nullptr);
    Ref<Button> button = Ref<Button>::FromObject(buttonBehaviour->GetInstance());
    ASSERT_EQ(button->get_targetVisual().Get(), static_cast<Graphic*>(graphic.Get()));
    s_UIEventsClicks = 0;
    button->get_onClick()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<>::FromLambda([] { ++s_UIEventsClicks; }));

    // A toggle over (50, 2)-(62, 14) whose mark, a white quad of its own
    // there, follows its state at once.
    GameObject* toggleObject = UIEventsGpuRectObject("toggle", canvasObject->GetTransform(), 50.0f, 2.0f, 12.0f, 12.0f);
    ::MonoBehaviour* toggleBehaviour = UIEventsGpuAddScript(*toggleObject, ambrel::ClassOf<Toggle>());
    ASSERT_NE(toggleBehaviour, nullptr);
    Ref<Toggle> toggle = Ref<Toggle>::FromObject(toggleBehaviour->GetInstance());
    GameObject* markObject = UIEventsGpuRectObject("mark", toggleObject->GetTransform(), 0.0f, 0.0f, 12.0f, 12.0f);
    auto* markRenderer = UIEventsGpuNew<UI::CanvasRenderer>();
    markObject->AddComponentInternal(markRenderer);
    markRenderer->OnLoaded(0);
    ::MonoBehaviour* markBehaviour = UIEventsGpuAddScript(*markObject, ambrel::ClassOf<UIEventsQuadGraphic>());
    ASSERT_NE(markBehaviour, nullptr);
    Ref<UIEventsQuadGraphic> mark = Ref<UIEventsQuadGraphic>::FromObject(markBehaviour->GetInstance());
    mark->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    toggle->markGraphic = mark;
    toggle->markTransition = 0;

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIEventsGpuFrame(gles);
    EXPECT_EQ(UIEventsGpuTexel(frame, 56, 8), (std::array<int, 4>{0, 0, 0, 255})) << "the mark is off";
    // The normal tint is white.
    EXPECT_EQ(UIEventsGpuTexel(frame, 32, 32), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(UIEventsGpuTexel(frame, 8, 8), (std::array<int, 4>{0, 0, 0, 255}));
    UIEventsCapture(frame, "button-normal.png");

    // Finger down on the button and held: the pressed tint (200 / 255) once
    // the 0.1 s fade has run.
    UIEventsTouch(kTouchBegan, 32.0f, 32.0f);
    frame = UIEventsGpuFrame(gles);
    for (int32_t i = 0; i < 10; ++i)
    {
        UIEventsTouch(kTouchStationary, 32.0f, 32.0f);
        frame = UIEventsGpuFrame(gles);
    }
    EXPECT_EQ(UIEventsGpuTexel(frame, 32, 32), (std::array<int, 4>{200, 200, 200, 255}));
    EXPECT_EQ(UIEventsGpuTexel(frame, 8, 8), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(s_UIEventsClicks, 0) << "no click while held";
    UIEventsCapture(frame, "button-pressed.png");

    // Lifted over the button: one click.
    UIEventsTouch(kTouchEnded, 32.0f, 32.0f);
    for (int32_t i = 0; i < 12; ++i)
        frame = UIEventsGpuFrame(gles);
    EXPECT_EQ(s_UIEventsClicks, 1);
    EXPECT_EQ(UIEventsGpuTexel(frame, 56, 8), (std::array<int, 4>{0, 0, 0, 255})) << "the mark is still off";
    UIEventsCapture(frame, "button-released.png");

    // A tap on the toggle (view points from the top: y 56 is screen y 8).
    UIEventsTouch(kTouchBegan, 56.0f, 56.0f);
    frame = UIEventsGpuFrame(gles);
    UIEventsTouch(kTouchEnded, 56.0f, 56.0f);
    for (int32_t i = 0; i < 3; ++i)
        frame = UIEventsGpuFrame(gles);
    EXPECT_TRUE(toggle->GetOn());
    EXPECT_EQ(UIEventsGpuTexel(frame, 56, 8), (std::array<int, 4>{255, 255, 255, 255})) << "the mark shows";
    EXPECT_EQ(s_UIEventsClicks, 1) << "the button saw nothing of it";
    UIEventsCapture(frame, "toggle-on.png");
}
} // namespace
} // namespace UIEventsGpuTests
