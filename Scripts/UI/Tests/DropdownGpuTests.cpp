// A drop-down in the started player (fake clock), tapped through the
// platform's touch table as the shell hands touches over: the standalone
// module opens its list, a tap picks the third option, and a tap beside the
// list closes it on the blocker. The canvas frame work places the list's and
// the blocker's own sorting canvases, and the overlay pass draws on the GLES
// device (Mesa's surfaceless EGL), read back after each frame. Set
// VELTO_UI_DROPDOWN_CAPTURE to a folder to keep the frames as PNG files.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/Font.h"
#include "Scripts/UI/Controls/Dropdown.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UIDropdownGpuTests
{
using namespace UIGpuSupport;
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;

namespace
{
constexpr int32_t kDropdownFrameSize = 128;
const char g_DropdownView = 0; // the view the scripted finger touches

void DescribeNoTestClasses(ambrel::ImageBuilder&) {}

void DropdownCapture(const std::vector<uint8_t>& frame, const char* name)
{
    UIGpuCapture(frame, kDropdownFrameSize, "VELTO_UI_DROPDOWN_CAPTURE", name);
}

Ref<RectTransform> DropdownRectOf(GameObject* gameObject)
{
    return Ref<RectTransform>::FromObject(ScriptWrapperOf(gameObject->GetTransform()));
}

void DropdownPlace(GameObject* gameObject, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 sizeDelta)
{
    Ref<RectTransform> rect = DropdownRectOf(gameObject);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
    rect->set_pivot(pivot);
    rect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    rect->set_sizeDelta(sizeDelta);
}

// A script component of the class on an object with a canvas renderer.
template <typename T>
Ref<T> DropdownGraphic(GameObject* gameObject)
{
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    gameObject->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = UIGpuAddScript(*gameObject, ambrel::ClassOf<T>());
    return behaviour != nullptr ? Ref<T>::FromObject(behaviour->GetInstance()) : Ref<T>();
}

template <typename T>
Ref<T> DropdownScript(GameObject* gameObject)
{
    ::MonoBehaviour* behaviour = UIGpuAddScript(*gameObject, ambrel::ClassOf<T>());
    return behaviour != nullptr ? Ref<T>::FromObject(behaviour->GetInstance()) : Ref<T>();
}

// A tap at (x, y) from the bottom left: down in one frame, up in the next.
std::vector<uint8_t> DropdownTap(GlesTestContext& gles, float x, float y)
{
    const float fromTop = static_cast<float>(kDropdownFrameSize) - y;
    UIGpuTouch(&g_DropdownView, 3, kTouchBegan, x, fromTop, kDropdownFrameSize);
    UIGpuTouchFrame(gles);
    UIGpuTouch(&g_DropdownView, 3, kTouchEnded, x, fromTop, kDropdownFrameSize);
    return UIGpuTouchFrame(gles);
}

std::vector<uint8_t> DropdownFrames(GlesTestContext& gles, int32_t count)
{
    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < count; ++i)
        frame = UIGpuTouchFrame(gles);
    return frame;
}

const std::array<int, 4> kBlack{0, 0, 0, 255};
const std::array<int, 4> kWhite{255, 255, 255, 255};
const std::array<int, 4> kBlue{0, 0, 191, 255};
const std::array<int, 4> kGrey{127, 127, 127, 255};
const std::array<int, 4> kPanel{63, 63, 63, 255};
// The grey under the selected item's highlight tint (245 / 255).
const std::array<int, 4> kSelectedGrey{122, 122, 122, 255};

// The drop-down spans x 14–114 and y 96–120. Its template hangs below it, 90
// high with a panel; the content is stretched along its top, 24 high, with a
// 16-high grey item centred in it: a white 8 × 8 mark at its left end and a
// label. Three items take 4 + 3 × 16 + 4 of the panel, from 96 down to 40;
// item k spans 92 − 16 k down to 76 − 16 k.
TEST(UIDropdownGpuTest, TapsOpenTheListPickTheThirdOptionAndCloseOnTheBlocker)
{
    GlesTestContext gles;
    ASSERT_TRUE(StartUIGpuPlayer(gles, kDropdownFrameSize, &DescribeNoTestClasses));
    TouchTable::SetViewTouchProcessing(&g_DropdownView, 2);
    ASSERT_TRUE(UIGpuAddEventSystem());
    GameObject* canvasObject = UIGpuOverlayCanvas(kDropdownFrameSize, nullptr);
    ASSERT_NE(canvasObject, nullptr);
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    Material* textMaterial = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    Ref<VeltoEngine::Font> font = UIGpuMonoFont(textMaterial);
    Ref<VeltoEngine::Material> quadMaterial = Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material));
    Ref<VeltoEngine::Material> fontMaterial = Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(textMaterial));
    auto quad = [&](GameObject* gameObject, VeltoEngine::Color colour)
    {
        Ref<Image> image = DropdownGraphic<Image>(gameObject);
        image->set_Material(quadMaterial);
        image->set_Color(colour);
        return image;
    };
    auto label = [&](GameObject* gameObject)
    {
        Ref<Text> text = DropdownGraphic<Text>(gameObject);
        text->set_Material(fontMaterial);
        text->SetFont(font);
        text->set_FontSize(12);
        text->set_Alignment(4); // middle centre
        return text;
    };

    GameObject* root = UIGpuRectObject("dropdown", canvasObject->GetTransform(), 14.0f, 96.0f, 100.0f, 24.0f);
    ASSERT_NE(quad(root, VeltoEngine::Color(0.0f, 0.0f, 0.75f, 1.0f)).GetObject(), nullptr);
    Ref<Dropdown> dropdown = DropdownScript<Dropdown>(root);
    ASSERT_NE(dropdown.GetObject(), nullptr);
    GameObject* caption = UIGpuRectObject("caption", root->GetTransform(), 60.0f, 0.0f, 40.0f, 24.0f);
    Ref<Text> captionText = label(caption);

    GameObject* listTemplate = UIGpuRectObject("template", root->GetTransform(), 0.0f, 0.0f, 100.0f, 90.0f);
    DropdownPlace(listTemplate, Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(0.5f, 1.0f), Vector2(0.0f, 90.0f));
    quad(listTemplate, VeltoEngine::Color(0.25f, 0.25f, 0.25f, 1.0f));
    GameObject* content = UIGpuRectObject("content", listTemplate->GetTransform(), 0.0f, 0.0f, 100.0f, 24.0f);
    DropdownPlace(content, Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(0.5f, 1.0f), Vector2(0.0f, 24.0f));
    GameObject* item = UIGpuRectObject("item", content->GetTransform(), 0.0f, 0.0f, 100.0f, 16.0f);
    DropdownPlace(item, Vector2(0.0f, 0.5f), Vector2(1.0f, 0.5f), Vector2(0.5f, 0.5f), Vector2(0.0f, 16.0f));
    quad(item, VeltoEngine::Color(0.5f, 0.5f, 0.5f, 1.0f));
    Ref<Toggle> itemToggle = DropdownScript<Toggle>(item);
    ASSERT_NE(itemToggle.GetObject(), nullptr);
    GameObject* mark = UIGpuRectObject("mark", item->GetTransform(), 4.0f, 4.0f, 8.0f, 8.0f);
    itemToggle->markGraphic = quad(mark, VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
    itemToggle->markTransition = 0;
    GameObject* itemLabel = UIGpuRectObject("label", item->GetTransform(), 60.0f, 0.0f, 40.0f, 16.0f);
    Ref<Text> itemText = label(itemLabel);
    listTemplate->SetActive(false);

    dropdown->set_listTemplate(DropdownRectOf(listTemplate));
    dropdown->set_captionLabel(captionText);
    dropdown->set_itemLabel(itemText);
    Ref<Dropdown::TextList> texts = New<Dropdown::TextList>();
    for (const char* text : {"A", "B", "C"})
        texts->Add(System::String::New(text));
    dropdown->AppendOptions(texts);
    static std::vector<int32_t> s_Chosen;
    s_Chosen.clear();
    dropdown->get_onValueChanged()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<int32_t>::FromLambda([](int32_t v) { s_Chosen.push_back(v); }));

    std::vector<uint8_t> frame = DropdownFrames(gles, 3);
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 20, 108), kBlue);
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 20, 80), kBlack) << "no list yet";
    DropdownCapture(frame, "dropdown-closed.png");

    // Open: past the 0.15 s fade, the panel with its three items, the first
    // marked and selected.
    DropdownTap(gles, 20.0f, 108.0f);
    frame = DropdownFrames(gles, 12);
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    for (int32_t k = 0; k < 3; ++k)
    {
        const int32_t middle = 84 - 16 * k;
        EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 22, middle), k == 0 ? kWhite : kGrey) << "mark " << k;
        EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 50, middle), k == 0 ? kSelectedGrey : kGrey) << "item " << k;
    }
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 50, 42), kPanel) << "the panel's lower margin";
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 50, 36), kBlack) << "the panel shrank to its items";
    DropdownCapture(frame, "dropdown-open.png");

    // The third item: the value, the caption, and the list gone after its
    // fade out.
    DropdownTap(gles, 50.0f, 52.0f);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    EXPECT_EQ(s_Chosen, std::vector<int32_t>{2});
    EXPECT_EQ(captionText->get_Content()->ToUtf8(), "C");
    frame = DropdownFrames(gles, 12);
    EXPECT_EQ(dropdown->listObject.GetObject(), nullptr);
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 50, 84), kBlack);
    DropdownCapture(frame, "dropdown-picked.png");

    // Open again: the third is marked. A tap beside the list lands on the
    // blocker, which closes it and chooses nothing.
    DropdownTap(gles, 20.0f, 108.0f);
    frame = DropdownFrames(gles, 12);
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 22, 52), kWhite) << "the third is marked";
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 22, 84), kGrey);
    DropdownCapture(frame, "dropdown-reopened.png");
    DropdownTap(gles, 120.0f, 10.0f);
    EXPECT_EQ(dropdown->blocker.GetObject(), nullptr);
    frame = DropdownFrames(gles, 12);
    EXPECT_EQ(dropdown->listObject.GetObject(), nullptr);
    EXPECT_EQ(UIGpuTexel(frame, kDropdownFrameSize, 50, 84), kBlack);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    EXPECT_EQ(s_Chosen, std::vector<int32_t>{2});
    DropdownCapture(frame, "dropdown-closed-beside.png");
}
} // namespace
} // namespace UIDropdownGpuTests
