// UI text and an input field in the started player (fake clock), drawn by
// the canvas overlay pass on the GLES device (Mesa's surfaceless EGL) and
// read back: a white "HI" lights pixels only inside its preferred size, and
// a tap on a field edited in place focuses it, typed keys appear and the
// caret's one-pixel column blinks. Set VELTO_UI_TEXT_CAPTURE to a folder to
// keep the frames as PNG files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/Font.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UITextGpuTests
{
using namespace UIGpuSupport;
using VeltoEngine::UI::InputField;
using VeltoEngine::UI::Text;

namespace
{
constexpr int32_t kTextFrameSize = 128;

void DescribeNoTestClasses(ambrel::ImageBuilder&) {}

void TextCapture(const std::vector<uint8_t>& frame, const char* name)
{
    const char* folder = std::getenv("VELTO_UI_TEXT_CAPTURE");
    if (folder == nullptr)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb");
    if (file == nullptr)
        return;
    WritePNG(frame.data(), kTextFrameSize, kTextFrameSize, kTextFrameSize * 4, TextureFormat::RGBA32, file,
             [](void* sink, const void* bytes, size_t count)
             { std::fwrite(bytes, 1, count, static_cast<FILE*>(sink)); });
    std::fclose(file);
}

GameObject* CanvasRoot()
{
    GameObject* canvasObject = UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kTextFrameSize, kTextFrameSize);
    auto* canvas = UIGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    return canvasObject;
}

Ref<Text> NewText(Transform* parent, float x, float y, float width, float height, Ref<VeltoEngine::Font> font,
                  Material* material)
{
    GameObject* object = UIGpuRectObject("text", parent, x, y, width, height);
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    object->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = UIGpuAddScript(*object, ambrel::ClassOf<Text>());
    if (behaviour == nullptr)
        return nullptr;
    Ref<Text> text = Ref<Text>::FromObject(behaviour->GetInstance());
    text->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    text->SetFont(font);
    return text;
}

bool Lit(const std::array<int, 4>& texel)
{
    return texel[0] > 96;
}

// A white "HI" at 32 on black lights pixels only inside its preferred size.
void TextPhase(GlesTestContext& gles)
{
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    GameObject* canvas = CanvasRoot();
    Ref<Text> text = NewText(canvas->GetTransform(), 16.0f, 40.0f, 96.0f, 48.0f, UIGpuMonoFont(material), material);
    ASSERT_NE(text.GetObject(), nullptr);
    text->set_FontSize(32);
    text->SetContent(System::String::New("HI"));
    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(gles);
    TextCapture(frame, "text-hi.png");

    // Upper-left alignment: the preferred size hangs from the top left.
    const float width = text->WidthPreferred();
    const float height = text->HeightPreferred();
    ASSERT_GT(width, 30.0f);
    const float left = 16.0f, top = 88.0f;
    int32_t lit = 0, litLeftHalf = 0, litRightHalf = 0, outside = 0;
    for (int32_t y = 0; y < kTextFrameSize; ++y)
        for (int32_t x = 0; x < kTextFrameSize; ++x)
        {
            if (!Lit(UIGpuTexel(frame, kTextFrameSize, x, y)))
                continue;
            ++lit;
            const bool inside = x >= left && x < left + width && y < top && y >= top - height;
            if (!inside)
                ++outside;
            (x < left + width / 2 ? litLeftHalf : litRightHalf) += 1;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(litLeftHalf, 20) << "the H";
    EXPECT_GT(litRightHalf, 20) << "the I";
    EXPECT_GT(lit, 60);
    // The background stays black.
    EXPECT_EQ(UIGpuTexel(frame, kTextFrameSize, 4, 4), (std::array<int, 4>{0, 0, 0, 255}));
    text->get_gameObject()->SetActive(false);
}

const char g_TextView = 0;

void TextTouch(int32_t phase, float x, float y)
{
    PlatformTouch finger;
    finger.id = 3;
    finger.view = &g_TextView;
    finger.phase = phase;
    finger.x = finger.previousX = x;
    finger.y = finger.previousY = y;
    finger.viewWidth = static_cast<float>(kTextFrameSize);
    finger.viewHeight = static_cast<float>(kTextFrameSize);
    TouchTable::ProcessTouchEvents(&finger, 1, &finger, 1);
}

std::vector<uint8_t> TextFrame(GlesTestContext& gles)
{
    TouchTable::UpdatePhases();
    return UIGpuFrame(gles);
}

void QueueCharacter(char16_t character)
{
    GUIInputEvent event;
    event.m_Type = 4;
    event.m_Character = character;
    GUIEventQueue::Instance().QueueEvent(event);
}

// A tapped field edited in place takes typed keys and its caret blinks.
void FieldPhase(GlesTestContext& gles)
{
    // A platform without an on-screen keyboard: the field edits in place.
    SetRuntimePlatformForTesting(2);
    struct Restore
    {
        ~Restore() { SetRuntimePlatformForTesting(kDefaultRuntimePlatform); }
    } restore;
    TouchTable::SetViewTouchProcessing(&g_TextView, 2);
    GUIEventQueue::Instance().Clear();
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    // The caret draws with the UI library's default material, which the
    // started player has no built-in shader for: the test's stands in.
    Statics<VeltoEngine::UI::Graphic>().standardUIMaterial =
        Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material));

    GameObject* systemObject = UIGpuNew<GameObject>();
    systemObject->SetName("event system");
    systemObject->AddComponentInternal(UIGpuNew<Transform>());
    systemObject->SetActive(true);
    ASSERT_NE(UIGpuAddScript(*systemObject, ambrel::ClassOf<VeltoEngine::UI::EventSystem>()), nullptr);
    ASSERT_NE(UIGpuAddScript(*systemObject, ambrel::ClassOf<VeltoEngine::UI::StandaloneInputModule>()), nullptr);
    GameObject* canvas = CanvasRoot();
    ASSERT_NE(UIGpuAddScript(*canvas, ambrel::ClassOf<VeltoEngine::UI::GraphicRaycaster>()), nullptr);

    // The field over (16, 48)-(112, 80), its label filling it.
    GameObject* fieldObject = UIGpuRectObject("field", canvas->GetTransform(), 16.0f, 48.0f, 96.0f, 32.0f);
    Ref<Text> label = NewText(fieldObject->GetTransform(), 0.0f, 0.0f, 96.0f, 32.0f, UIGpuMonoFont(material), material);
    ASSERT_NE(label.GetObject(), nullptr);
    label->set_FontSize(24);
    ::MonoBehaviour* fieldBehaviour = UIGpuAddScript(*fieldObject, ambrel::ClassOf<InputField>());
    ASSERT_NE(fieldBehaviour, nullptr);
    Ref<InputField> field = Ref<InputField>::FromObject(fieldBehaviour->GetInstance());
    field->set_enabled(false);
    field->set_TextGraphic(label);
    field->set_enabled(true);

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = TextFrame(gles);
    EXPECT_FALSE(field->isFocused);

    // A tap on the field (view points from the top: y 64 is screen y 64).
    TextTouch(kTouchBegan, 40.0f, 64.0f);
    frame = TextFrame(gles);
    TextTouch(kTouchEnded, 40.0f, 64.0f);
    for (int32_t i = 0; i < 3; ++i)
        frame = TextFrame(gles);
    ASSERT_TRUE(field->isFocused);

    QueueCharacter(u'a');
    QueueCharacter(u'b');
    for (int32_t i = 0; i < 2; ++i)
        frame = TextFrame(gles);
    EXPECT_EQ(field->GetText()->ToUtf8(), "ab");
    EXPECT_EQ(label->get_Content()->ToUtf8(), "ab");

    // The caret after "b": a one-pixel column from the line's top down.
    Ref<VeltoEngine::TextGenerator> generator = label->get_MeshGenerator();
    ASSERT_EQ(generator->CharacterList()->Count(), 3);
    const int32_t caretX = 16 + static_cast<int32_t>((*generator->CharacterList())[2].cursorPos.x);
    const VeltoEngine::UILineInfo line = (*generator->LineList())[0];
    const int32_t caretY = 48 + static_cast<int32_t>(line.topY) - line.height / 2; // mid-line
    // Watch a full blink period from the last caret move.
    bool sawOn = false, sawOff = false;
    for (int32_t i = 0; i < 80 && !(sawOn && sawOff); ++i)
    {
        frame = TextFrame(gles);
        const bool lit = Lit(UIGpuTexel(frame, kTextFrameSize, caretX, caretY));
        EXPECT_EQ(lit, field->caretVisible) << "frame " << i;
        if (lit && !sawOn)
        {
            sawOn = true;
            TextCapture(frame, "field-caret-on.png");
        }
        if (!lit && !sawOff)
        {
            sawOff = true;
            TextCapture(frame, "field-caret-off.png");
        }
        // Beside the column nothing is drawn.
        EXPECT_FALSE(Lit(UIGpuTexel(frame, kTextFrameSize, caretX + 2, caretY))) << "frame " << i;
    }
    EXPECT_TRUE(sawOn);
    EXPECT_TRUE(sawOff);
}

// One player start for both phases (the started player is the process's).
TEST(UITextGpuTest, TextLightsItsPreferredRectAndATappedFieldTakesKeysWithABlinkingCaret)
{
    GlesTestContext gles;
    ASSERT_TRUE(StartUIGpuPlayer(gles, kTextFrameSize, &DescribeNoTestClasses));
    TextPhase(gles);
    FieldPhase(gles);
}
} // namespace
} // namespace UITextGpuTests
