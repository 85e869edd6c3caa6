// A script graphic under an overlay canvas in the started player (fake clock),
// rebuilt by the player loop's will-render step and drawn by the canvas
// overlay pass on the GLES device (Mesa's surfaceless EGL), then read back;
// a fade of the renderer's alpha then empties the picture.
#include <gtest/gtest.h>

#include <array>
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
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace UIGpuTests
{
// The default quad.
class UIGpuQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
constexpr int32_t kUIGpuFrameSize = 64;
double s_UIGpuNow = 0.0;

void DescribeUIGpuClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIGpuQuadGraphic>("UIGpuTests", "UIGpuQuadGraphic",
                                [](ambrel::ClassBuilder<UIGpuQuadGraphic>& c)
                                { c.Parent<VeltoEngine::UI::Graphic>(); });
}

template <typename T>
T* UIGpuNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// An active object with a rectangle transform of the size, pivot and anchors
// at the lower left corner.
GameObject* UIGpuRectObject(const char* name, Transform* parent, float x, float y, float width, float height)
{
    GameObject* gameObject = UIGpuNew<GameObject>();
    gameObject->SetName(name);
    auto* rect = UIGpuNew<UI::RectTransform>();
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

Shader* UIGpuDefaultShader()
{
    for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        if (asset.description.name != "UI/Default")
            continue;
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(asset.description, data));
        auto* shader = UIGpuNew<Shader>();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
    ADD_FAILURE() << "no UI/Default";
    return nullptr;
}

// A script component of the class, added as loading a scene adds one.
::MonoBehaviour* UIGpuAddScript(GameObject& gameObject, ScriptingClassPtr klass)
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

std::array<int, 4> UIGpuTexel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
{
    const size_t at = static_cast<size_t>((y * kUIGpuFrameSize + x) * 4);
    if (at + 4 > pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// One player frame 1/60 s after the last, then the display's cameras and
// its overlay canvases, read back.
std::vector<uint8_t> UIGpuFrame(GlesTestContext& gles)
{
    s_UIGpuNow += 1.0 / 60.0;
    PlayerLoop();
    GetCameraRegistry()->RenderCameras(0, nullptr);
    RenderCanvasOverlayHook(0);
    return gles.ReadPixels();
}

TEST(UIGraphicGpuTest, AHalfRedQuadOverBlackShowsThenFadesAway)
{
    VeltoEngine::RegisterVeltoEngineImage();
    VeltoEngine::UI::SetUIImageExtension(&DescribeUIGpuClasses);
    ASSERT_TRUE(VeltoEngine::UI::RegisterUIImage());
    SetBatchMode(true);
    const std::string bundle = MakeTestBundle(true);
    StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle + "/Data").c_str(), bundle.c_str()));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    GlesTestContext gles;
    ASSERT_TRUE(gles.Create(kUIGpuFrameSize, kUIGpuFrameSize));
    ASSERT_TRUE(gles.Device()->CreateBackBuffer(kUIGpuFrameSize, kUIGpuFrameSize));
    CreateGlobalPassApplyContext();
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    GetScreenState().width = kUIGpuFrameSize;
    GetScreenState().height = kUIGpuFrameSize;
    TimeManagerInstance()->SetRealtimeClock([] { return s_UIGpuNow; });
    TimeManagerInstance()->ResetTime(true);
    // The script runtime the shell starts, and the script manager with the
    // engine's and the UI library's images, as the data folder's list would
    // have it.
    InstallEngineInternalCallRegistrar();
    ASSERT_TRUE(InitializeScriptRuntime(0, nullptr, ""));
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
    {
        manager = UIGpuNew<MonoManager>();
        SetManagerInTable(kMonoManagerSlot, manager);
    }
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    names.PushBack(core::string(VeltoEngine::UI::kUIImageName, kMemString));
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();

    GameObject* cameraObject = UIGpuNew<GameObject>();
    cameraObject->SetName("camera");
    cameraObject->AddComponentInternal(UIGpuNew<Transform>());
    cameraObject->SetActive(true);
    auto* camera = UIGpuNew<Camera>();
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    cameraObject->AddComponentInternal(camera);

    GameObject* canvasObject = UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kUIGpuFrameSize, kUIGpuFrameSize);
    auto* canvas = UIGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    GameObject* element = UIGpuRectObject("quad", canvasObject->GetTransform(), 16.0f, 16.0f, 32.0f, 32.0f);
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    element->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = UIGpuAddScript(*element, ambrel::ClassOf<UIGpuQuadGraphic>());
    ASSERT_NE(behaviour, nullptr);
    Ref<UIGpuQuadGraphic> graphic = Ref<UIGpuQuadGraphic>::FromObject(behaviour->GetInstance());
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    graphic->set_Color(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 0.5f));

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(gles);
    // Half red over black: 255 × 0.5 (127.5 either way), nothing else.
    const std::array<int, 4> inside = UIGpuTexel(frame, 32, 32);
    EXPECT_TRUE(inside[0] == 127 || inside[0] == 128) << inside[0];
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{56, 56}, std::pair{8, 32}, std::pair{32, 56}})
        EXPECT_EQ(UIGpuTexel(frame, x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << "," << y;

    // The renderer's alpha to 0 in 0.1 s of real time, whatever the scale.
    TimeManagerInstance()->SetTimeScale(0.0f);
    graphic->FadeAlphaTo(0.0f, 0.1f, true);
    for (int32_t i = 0; i < 12; ++i)
        frame = UIGpuFrame(gles);
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{20, 20}, std::pair{8, 8}})
        EXPECT_EQ(UIGpuTexel(frame, x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << "," << y;
}
} // namespace
} // namespace UIGpuTests
