/*
 * Brings up one player for the test process, then lets a test build objects, feed touches and read
 * frames back. StartUIGpuPlayer has to succeed first, since the other helpers rely on the
 * managers, graphics, script runtime and camera it sets up. A test then builds its scene from the
 * object, font, canvas and script helpers and asks for frames. Each frame steps the fake clock,
 * runs the player loop and returns pixels for UIGpuTexel or UIGpuCapture. The clock and the camera
 * are shared by the whole process.
 */
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/Texture2D.h"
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
#include "Runtime/textrendering/Font.h"
#include "Runtime/transform/RectTransform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace UIGpuSupport
{
namespace
{
// Seconds the time manager's clock reports. Only UIGpuFrame moves it, so engine time stands still
// between frames however long the test takes.
double s_UIGpuNow = 0.0;
// Assigned as the last step of StartUIGpuPlayer, so it is null until a start has run to its end.
Camera* s_UIGpuCamera = nullptr;
} // namespace

Camera* UIGpuCamera()
{
    return s_UIGpuCamera;
}

::testing::AssertionResult StartUIGpuPlayer(GlesTestContext& gles, int32_t frameSize,
                                            void (*describeTestClasses)(ambrel::ImageBuilder& image))
{
    VeltoEngine::RegisterVeltoEngineImage();
    // Handed over before RegisterUIImage, so that the test's classes are described as part of the
    // image.
    VeltoEngine::UI::SetUIImageExtension(describeTestClasses);
    if (!VeltoEngine::UI::RegisterUIImage())
        return ::testing::AssertionFailure() << "the UI image did not register";
    SetBatchMode(true);
    const std::string bundle = MakeTestBundle(true);
    StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
    // The graphics half runs only when the first half has succeeded.
    if (!PlayerInitEngineNoGraphics((bundle + "/Data").c_str(), bundle.c_str()) || !PlayerInitEngineGraphics())
        return ::testing::AssertionFailure() << "the engine did not start";
    // Device() is reached only after Create has succeeded; a failed context ends the start here.
    if (!gles.Create(frameSize, frameSize) || !gles.Device()->CreateBackBuffer(frameSize, frameSize))
        return ::testing::AssertionFailure() << "no GLES context";
    CreateGlobalPassApplyContext();
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    // The screen has the back buffer's size, so one screen unit is one pixel of the frames read
    // back.
    GetScreenState().width = frameSize;
    GetScreenState().height = frameSize;
    // The function reads the shared variable at each call, so later steps of the clock are seen.
    // The reset follows the swap so that it works from the fake clock.
    TimeManagerInstance()->SetRealtimeClock([] { return s_UIGpuNow; });
    TimeManagerInstance()->ResetTime(true);
    // The script runtime the shell starts, and the script manager with the
    // engine's and the UI library's images, as the data folder's list would
    // have it.
    InstallEngineInternalCallRegistrar();
    if (!InitializeScriptRuntime(0, nullptr, ""))
        return ::testing::AssertionFailure() << "the script runtime did not start";
    // The runtime stays up for the tests that follow in the program. Its shutdown is queued only
    // once it has started.
    RunAfterTheLastTestOfAProgram(&ShutdownScriptRuntime);
    MonoManager* manager = MonoManagerInstance();
    // A manager that the engine start already put in place is kept; otherwise one is made and
    // entered in the table.
    if (manager == nullptr)
    {
        manager = UIGpuNew<MonoManager>();
        SetManagerInTable(kMonoManagerSlot, manager);
    }
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    // Both names have to be set before InitializeAfterLoad, which runs on the manager's finished
    // list.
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
    s_UIGpuCamera = camera;
    return ::testing::AssertionSuccess();
}

// With anchors and pivot at (0, 0) the size delta is the size itself, and the anchored position is
// the offset between the two lower left corners. Position (10, 20) and size 30 × 40 cover x 10 to
// 40 and y 20 to 60 of the parent.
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
    // Set after parenting, because SetParent keeps the world position and so rewrites the local
    // one. Set earlier, (x, y) would not be measured from the parent.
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
        // The description is written to bytes and read back through Transfer, so the shader takes
        // the path of a loaded asset. OnLoaded comes after the fields are filled.
        EXPECT_TRUE(WriteShaderAsset(asset.description, data));
        auto* shader = UIGpuNew<Shader>();
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }
    // The failure is recorded without ending the test, so the caller still gets the null.
    ADD_FAILURE() << "no UI/Default";
    return nullptr;
}

Ref<VeltoEngine::Font> UIGpuMonoFont(Material* material)
{
    auto* font = UIGpuNew<TextRendering::Font>();
    font->m_FontSize = 16;
    TextRendering::FontCore& core = font->GetCore();
    core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
    std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    core.m_FontData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    // The font data and an empty texture are in place before OnLoaded. The material is given the
    // atlas only afterwards, through GetTexture2D.
    font->m_Texture = UIGpuNew<Texture2D>();
    font->OnLoaded(0);
    material->SetTexture(FastPropertyName("_MainTex"), font->GetTexture2D());
    font->m_DefaultMaterial.SetInstanceID(material->GetInstanceID());
    return Ref<VeltoEngine::Font>::FromObject(ScriptWrapperOf(font));
}

::MonoBehaviour* UIGpuAddScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    gameObject.AttachComponentNoNotify(behaviour);
    behaviour->SetEnabled(true);
    // Setting the class and finishing the component can each end with the behaviour gone. It is
    // therefore looked up by ID after both steps, and the old pointer is only compared, not
    // followed. Null tells the caller that the script did not survive being added.
    const InstanceID id = behaviour->GetInstanceID();
    behaviour->SetScriptClass(klass);
    if (FindInstanceIDInMemory(id) != behaviour)
        return nullptr;
    gameObject.FinishAddingComponent(behaviour);
    return FindInstanceIDInMemory(id) == behaviour ? behaviour : nullptr;
}

std::vector<uint8_t> UIGpuFrame(GlesTestContext& gles)
{
    // The clock moves before the loop runs, so this frame already sees the new time.
    s_UIGpuNow += 1.0 / 60.0;
    // The loop draws the cameras and the overlay canvases itself, once, as
    // in the player.
    PlayerLoop();
    return gles.ReadPixels();
}

std::array<int, 4> UIGpuTexel(const std::vector<uint8_t>& pixels, int32_t frameSize, int32_t x, int32_t y)
{
    // Four bytes a pixel, rows one after another. In a 64 wide frame (3, 2) starts at byte (2 * 64
    // + 3) * 4 = 524, while (0, 64) starts at 16384, the end of the buffer, and gives the −1
    // values.
    const size_t at = static_cast<size_t>((y * frameSize + x) * 4);
    if (at + 4 > pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}
std::vector<uint8_t> UIGpuTouchFrame(GlesTestContext& gles)
{
    // Runs before the player loop, so the scripts of this frame read the phases as updated here.
    TouchTable::UpdatePhases();
    return UIGpuFrame(gles);
}

// Here y counts down from the top, while UIGpuTexel counts up from the bottom: in a 64 high frame
// a touch at y = 10 lies near texel row 54.
void UIGpuTouch(const void* view, int32_t finger, int32_t phase, float x, float y, int32_t frameSize)
{
    PlatformTouch touch;
    touch.id = finger;
    touch.view = view;
    touch.phase = phase;
    // Previous and current position are equal, so the event itself carries no movement; a drag is
    // made of several calls.
    touch.x = touch.previousX = x;
    touch.y = touch.previousY = y;
    touch.viewWidth = static_cast<float>(frameSize);
    touch.viewHeight = static_cast<float>(frameSize);
    TouchTable::ProcessTouchEvents(&touch, 1, &touch, 1);
}

void UIGpuCapture(const std::vector<uint8_t>& frame, int32_t frameSize, const char* folderVariable, const char* name)
{
    // Without the variable nothing is written and the test goes on. The same holds when the file
    // can't be opened, for example because the folder does not exist: fopen does not create it.
    const char* folder = std::getenv(folderVariable);
    if (folder == nullptr)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    WritePNG(frame.data(), frameSize, frameSize, frameSize * 4, TextureFormat::RGBA32, file,
             [](void* sink, const void* bytes, size_t count)
             { std::fwrite(bytes, 1, count, static_cast<FILE*>(sink)); });
    std::fclose(file);
}
bool UIGpuAddEventSystem()
{
    GameObject* systemObject = UIGpuNew<GameObject>();
    systemObject->SetName("event system");
    systemObject->AddComponentInternal(UIGpuNew<Transform>());
    systemObject->SetActive(true);
    // The event system is added first, and the input module only when that worked. Both sit on the
    // same object.
    return UIGpuAddScript(*systemObject, ambrel::ClassOf<VeltoEngine::UI::EventSystem>()) != nullptr &&
           UIGpuAddScript(*systemObject, ambrel::ClassOf<VeltoEngine::UI::StandaloneInputModule>()) != nullptr;
}

GameObject* UIGpuOverlayCanvas(int32_t frameSize, UI::Canvas** canvas)
{
    GameObject* canvasObject =
        UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, static_cast<float>(frameSize), static_cast<float>(frameSize));
    auto* made = UIGpuNew<UI::Canvas>();
    // The mode is stored before the canvas joins the object, so the canvas is already an overlay
    // when it is added.
    made->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(made);
    made->OnLoaded(0);
    // Filled before the raycaster is added, so the caller has the canvas even when the function
    // returns null.
    if (canvas != nullptr)
        *canvas = made;
    if (UIGpuAddScript(*canvasObject, ambrel::ClassOf<VeltoEngine::UI::GraphicRaycaster>()) == nullptr)
        return nullptr;
    return canvasObject;
}

} // namespace UIGpuSupport
