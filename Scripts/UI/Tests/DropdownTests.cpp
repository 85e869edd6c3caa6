// The drop-down on an overlay canvas of 400 × 300 covering the screen: its
// value and caption, the template checks, the open list (items, selection,
// navigation, sorting, shrinking and flips) and clicks through the event
// system's standalone module that open it, pick an item and close it on the
// blocker, with the fade and the removal in real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/renderers/Sprite.h"
#include "Scripts/UI/Controls/Dropdown.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/Tests/UIEventProbes.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"

namespace UITests
{
namespace
{
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;

const TestClassRegistration s_DropdownSpriteClasses([] { ::Sprite::RegisterClass(); });

// The parts of a drop-down made by the fixture.
struct DropdownParts
{
    Ref<Dropdown> dropdown;
    Ref<Text> caption;
    Ref<Image> icon;
    Ref<RectTransform> listTemplate;
    Ref<Text> itemLabel;
    Ref<Image> itemIcon;
};

class UIDropdownTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        if (ScreenManagerInstance() == nullptr)
            CreateScreenManager();
        m_Screen = GetScreenState();
        GetScreenState().width = 400;
        GetScreenState().height = 300;
        GameObject* systemObject = NewObject("system");
        s_System = Add<EventSystem>(*systemObject);
        s_Input = Add<UIScriptedInput>(*NewObject("input"));
        Ref<StandaloneInputModule> module = Add<StandaloneInputModule>(*systemObject);
        module->set_InputOverride(s_Input);
        module->set_forceModuleActive(true);
        m_CanvasRoot = NewRectObject("canvas", nullptr, 400.0f, 300.0f);
        m_Canvas = NewTestObject<UI::Canvas>();
        m_Canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        m_CanvasRoot->AddComponentInternal(m_Canvas);
        m_Canvas->OnLoaded(0);
        Add<GraphicRaycaster>(*m_CanvasRoot);
        s_Chosen.clear();
    }
    void TearDown() override
    {
        SetUITimeScale(1.0f);
        s_System = nullptr;
        s_Input = nullptr;
        s_Dropdown = nullptr;
        UIWorldTest::TearDown();
        for (::Object* asset : m_Assets)
            DestroyObject(asset);
        m_Assets.clear();
        GetScreenState() = m_Screen;
    }

    static void AddRenderer(GameObject* gameObject)
    {
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
    }
    static void Place(GameObject* gameObject, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 position,
                      Vector2 sizeDelta)
    {
        Ref<RectTransform> rect = RectOf(gameObject);
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        rect->set_pivot(pivot);
        rect->set_anchoredPosition(position);
        rect->set_sizeDelta(sizeDelta);
    }
    Ref<VeltoEngine::Sprite> NewSprite()
    {
        auto* sprite = NewTestObject<::Sprite>();
        m_Assets.push_back(sprite);
        return Ref<VeltoEngine::Sprite>(static_cast<VeltoEngine::Sprite*>(ScriptWrapperOf(sprite)));
    }

    // A 160 × 30 drop-down with its lower left corner at (x, y) on the
    // canvas: a caption text and icon, and an inactive template of the given
    // height hanging below it, as wide as the drop-down or, when a width is
    // given, that wide from its left edge. The template's content is
    // stretched along its top edge, 28 high, with a 20-high item centred in
    // it (a quad with a toggle, a label, and an icon at its left end), so the
    // items sit 4 units in from the content's edges. The options are "A", "B"
    // and "C".
    DropdownParts NewDropdown(float x, float y, float templateHeight = 150.0f, float templateWidth = 0.0f)
    {
        DropdownParts parts;
        GameObject* root = NewRectObject("dropdown", m_CanvasRoot, 160.0f, 30.0f);
        RectOf(root)->set_anchoredPosition(Vector2(x, y));
        AddRenderer(root);
        Add<Image>(*root);
        parts.dropdown = Add<Dropdown>(*root);
        s_Dropdown = parts.dropdown;

        // Children made here keep their world place, so each is placed in its
        // parent.
        GameObject* caption = NewRectObject("caption", root, 120.0f, 30.0f);
        RectOf(caption)->set_anchoredPosition(Vector2(0.0f, 0.0f));
        AddRenderer(caption);
        parts.caption = Add<Text>(*caption);
        GameObject* icon = NewRectObject("icon", root, 30.0f, 30.0f);
        RectOf(icon)->set_anchoredPosition(Vector2(130.0f, 0.0f));
        AddRenderer(icon);
        parts.icon = Add<Image>(*icon);

        GameObject* listTemplate = NewRectObject("template", root, 160.0f, templateHeight);
        if (templateWidth > 0.0f)
            Place(listTemplate, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), Vector2(0.0f, 0.0f),
                  Vector2(templateWidth, templateHeight));
        else
            Place(listTemplate, Vector2(0.0f, 0.0f), Vector2(1.0f, 0.0f), Vector2(0.5f, 1.0f), Vector2(0.0f, 0.0f),
                  Vector2(0.0f, templateHeight));
        GameObject* content = NewRectObject("content", listTemplate, 160.0f, 28.0f);
        Place(content, Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(0.5f, 1.0f), Vector2(0.0f, 0.0f),
              Vector2(0.0f, 28.0f));
        GameObject* item = NewRectObject("item", content, 160.0f, 20.0f);
        Place(item, Vector2(0.0f, 0.5f), Vector2(1.0f, 0.5f), Vector2(0.5f, 0.5f), Vector2(0.0f, 0.0f),
              Vector2(0.0f, 20.0f));
        AddRenderer(item);
        Add<Image>(*item);
        Add<Toggle>(*item);
        GameObject* label = NewRectObject("label", item, 100.0f, 20.0f);
        Place(label, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(0.5f, 0.5f), Vector2(0.0f, 0.0f),
              Vector2(0.0f, 0.0f));
        AddRenderer(label);
        parts.itemLabel = Add<Text>(*label);
        GameObject* itemIcon = NewRectObject("item icon", item, 16.0f, 20.0f);
        Place(itemIcon, Vector2(0.0f, 0.0f), Vector2(0.0f, 1.0f), Vector2(0.0f, 0.5f), Vector2(0.0f, 0.0f),
              Vector2(16.0f, 0.0f));
        AddRenderer(itemIcon);
        parts.itemIcon = Add<Image>(*itemIcon);
        listTemplate->SetActive(false);
        parts.listTemplate = RectOf(listTemplate);

        parts.dropdown->set_listTemplate(parts.listTemplate);
        parts.dropdown->set_captionLabel(parts.caption);
        parts.dropdown->set_captionIcon(parts.icon);
        parts.dropdown->set_itemLabel(parts.itemLabel);
        parts.dropdown->set_itemIcon(parts.itemIcon);
        parts.dropdown->AppendOptions(Texts({"A", "B", "C"}));
        parts.dropdown->get_onValueChanged()->AddRuntimeListener(
            VeltoEngine::Events::ListenerAction<int32_t>::FromLambda([](int32_t v) { s_Chosen.push_back(v); }));
        return parts;
    }
    static Ref<Dropdown::TextList> Texts(std::initializer_list<const char*> texts)
    {
        Ref<Dropdown::TextList> list = New<Dropdown::TextList>();
        for (const char* text : texts)
            list->Add(System::String::New(text));
        return list;
    }

    // One frame after the canvases have placed their graphics (the
    // raycaster skips graphics without a depth): the root, and the sorting
    // canvases of the open list and of the blocker, as the canvas frame work
    // does for every canvas before it draws.
    void Frame(double seconds = 1.0 / 60.0)
    {
        VeltoEngine::Canvas::ForceWillRenderCanvases();
        m_Canvas->RebuildElementList();
        if (s_Dropdown.GetObject() != nullptr)
            for (Ref<VeltoEngine::GameObject> owner : {s_Dropdown->listObject, s_Dropdown->blocker})
                if (VeltoEngine::Object::AreNotEqual(owner, nullptr))
                    static_cast<UI::Canvas*>(
                        static_cast<::Object*>(owner->GetComponent<VeltoEngine::Canvas>()->NativePointer()))
                        ->RebuildElementList();
        RunUIFrameAfter(seconds);
    }
    // A left click at the point: pressed in one frame, released in the next.
    void Click(float x, float y)
    {
        s_Input->NextFrame();
        s_Input->mousePosition = Vector2(x, y);
        s_Input->mouseDown = 1;
        s_Input->mouseHeld = 1;
        Frame();
        s_Input->NextFrame();
        s_Input->mouseUp = 1;
        s_Input->mouseHeld = 0;
        Frame();
        s_Input->NextFrame();
    }
    static Ref<PointerEvent> Pointer()
    {
        Ref<PointerEvent> pointer = New<PointerEvent>(s_System);
        pointer->button = PointerButton::Left;
        return pointer;
    }
    static Ref<VeltoEngine::GameObject> Selected() { return s_System->get_SelectedObject(); }
    static float ListAlpha(Ref<Dropdown> dropdown)
    {
        return dropdown->listObject->GetComponent<VeltoEngine::CanvasGroup>()->get_alpha();
    }
    static Rect WorldRectOf(Ref<RectTransform> rect)
    {
        Ref<Array<VeltoEngine::Vector3>> corners = Array<VeltoEngine::Vector3>::New(4);
        rect->FillWorldCorners(corners);
        return Rect((*corners)[0].x, (*corners)[0].y, (*corners)[2].x - (*corners)[0].x,
                    (*corners)[2].y - (*corners)[0].y);
    }

    static float Top(const Rect& r) { return r.m_YMin + r.m_Height; }
    static float Right(const Rect& r) { return r.m_XMin + r.m_Width; }

    // Where the collector scans.
    static inline Ref<EventSystem> s_System;
    static inline Ref<UIScriptedInput> s_Input;
    static inline Ref<Dropdown> s_Dropdown;
    static inline std::vector<int32_t> s_Chosen;
    GameObject* m_CanvasRoot = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    std::vector<::Object*> m_Assets;
    IPhoneScreenState m_Screen;
};

TEST_F(UIDropdownTest, TheValueIsClampedRaisedOnChangeOnlyAndShownInTheCaption)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    EXPECT_EQ(parts.caption->get_Content()->ToUtf8(), "A");

    dropdown->set_selectedIndex(5);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    EXPECT_EQ(parts.caption->get_Content()->ToUtf8(), "C");
    dropdown->set_selectedIndex(2);
    dropdown->set_selectedIndex(-3);
    EXPECT_EQ(dropdown->get_selectedIndex(), 0);
    EXPECT_EQ(s_Chosen, (std::vector<int32_t>{2, 0})) << "the stored value raises nothing";

    // Appended texts carry no image; an option without one clears the icon.
    Ref<DropdownOption> pictured = New<DropdownOption>(NewSprite());
    Ref<Dropdown::EntryList> withImage = New<Dropdown::EntryList>();
    withImage->Add(pictured);
    dropdown->AppendOptions(withImage);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ((*dropdown->get_optionList())[i]->get_image().GetObject(), nullptr);
    dropdown->set_selectedIndex(3);
    EXPECT_TRUE(parts.icon->get_enabled());
    EXPECT_EQ(parts.icon->get_sprite().GetObject(), pictured->get_image().GetObject());
    EXPECT_EQ(parts.caption->get_Content()->ToUtf8(), "") << "an option without a text";
    dropdown->set_selectedIndex(1);
    EXPECT_EQ(parts.icon->get_sprite().GetObject(), nullptr);
    EXPECT_FALSE(parts.icon->get_enabled());

    dropdown->set_selectedIndex(3);
    dropdown->RemoveAllOptions();
    EXPECT_EQ(dropdown->get_selectedIndex(), 3) << "removing the options keeps the value";
    EXPECT_EQ(parts.caption->get_Content()->ToUtf8(), "");
    EXPECT_EQ(parts.icon->get_sprite().GetObject(), nullptr);
    EXPECT_FALSE(parts.icon->get_enabled());
    s_Chosen.clear();
    dropdown->set_selectedIndex(0);
    EXPECT_EQ(dropdown->get_selectedIndex(), 3) << "no options: setting changes nothing";
    EXPECT_TRUE(s_Chosen.empty());
}

TEST_F(UIDropdownTest, StoredOptionsValueAndPartsLoadIntoAnotherDropDown)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<DropdownOption> pictured = New<DropdownOption>(NewSprite());
    Ref<Dropdown::EntryList> withImage = New<Dropdown::EntryList>();
    withImage->Add(pictured);
    parts.dropdown->AppendOptions(withImage);
    parts.dropdown->set_selectedIndex(1);
    Ref<Dropdown> target = Add<Dropdown>(*NewRectObject("target", m_CanvasRoot, 160.0f, 30.0f));
    ASSERT_TRUE(UIStoreAndRead(parts.dropdown.GetObject(), target.GetObject(), "Dropdown", "Dropdown"));
    EXPECT_EQ(target->get_selectedIndex(), 1);
    ASSERT_EQ(target->get_optionList()->Count(), 4);
    EXPECT_EQ((*target->get_optionList())[2]->get_text()->ToUtf8(), "C");
    EXPECT_EQ((*target->get_optionList())[3]->get_image().GetObject(), pictured->get_image().GetObject());
    EXPECT_EQ(target->get_listTemplate().GetObject(), parts.listTemplate.GetObject());
    EXPECT_EQ(target->get_captionLabel().GetObject(), parts.caption.GetObject());
    EXPECT_EQ(target->get_itemLabel().GetObject(), parts.itemLabel.GetObject());
}

TEST_F(UIDropdownTest, AnInvalidTemplateIsRefusedWithAnErrorAndStaysInactive)
{
    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"no template", "is not assigned"},
        {"toggle on the template itself", "no child object with a Toggle"},
        {"item text outside the item", "item text must be on the item"},
    };
    for (const Case& c : cases)
    {
        DropdownParts parts = NewDropdown(100.0f, 200.0f);
        GameObject* templateObject =
            static_cast<GameObject*>(NativeObjectOrNull(parts.listTemplate->get_gameObject().Get()));
        if (std::string(c.name) == "no template")
        {
            parts.dropdown->set_listTemplate(nullptr);
        }
        else if (std::string(c.name) == "toggle on the template itself")
        {
            // The item loses its toggle; the only one is on the template.
            VeltoEngine::Object::DestroyNoDelay(
                parts.itemLabel->get_transform()->get_parent()->get_gameObject()->GetComponent<Toggle>());
            Add<Toggle>(*templateObject);
        }
        else
        {
            parts.dropdown->set_itemLabel(parts.caption);
        }
        m_Log.Clear();
        parts.dropdown->OpenList();
        EXPECT_EQ(parts.dropdown->listObject.GetObject(), nullptr) << c.name;
        EXPECT_FALSE(parts.listTemplate->get_gameObject()->get_activeSelf()) << c.name;
        ASSERT_EQ(m_Log.Errors().size(), 1u) << c.name;
        EXPECT_NE(m_Log.Errors()[0].find(c.message), std::string::npos) << c.name << ": " << m_Log.Errors()[0];
        EXPECT_FALSE(parts.dropdown->templateReady) << c.name;
    }
}

TEST_F(UIDropdownTest, TheOpenListHasOneItemPerOptionTopDownWithTheChosenOneOnAndSelected)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    Ref<VeltoEngine::Sprite> sprite = NewSprite();
    (*dropdown->get_optionList())[2]->set_image(sprite);
    dropdown->set_selectedIndex(1);
    dropdown->OpenList();
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    ASSERT_EQ(dropdown->items->Count(), 3);

    const char* names[] = {"Item 0: A", "Item 1: B", "Item 2: C"};
    float previousTop = 1e9f;
    for (int32_t k = 0; k < 3; ++k)
    {
        Ref<DropdownListItem> item = (*dropdown->items)[k];
        EXPECT_EQ(item->get_gameObject()->get_name()->ToUtf8(), names[k]);
        EXPECT_EQ(item->get_text()->get_Content()->ToUtf8(), std::string(1, static_cast<char>('A' + k)));
        EXPECT_EQ(item->get_toggle()->GetOn(), k == 1) << k;
        EXPECT_EQ(item->get_image()->get_sprite().GetObject(), k == 2 ? sprite.GetObject() : nullptr) << k;
        EXPECT_EQ(item->get_image()->get_enabled(), k == 2) << "an icon shows only with a sprite";
        EXPECT_EQ(item->get_transform()->get_parent()->GetChild(k + 1).GetObject(), item->get_transform().GetObject())
            << "the content's first child is the item template";
        const Rect r = WorldRectOf(item->get_rectTransform());
        EXPECT_FLOAT_EQ(r.m_Height, 20.0f);
        EXPECT_LT(r.m_YMin, previousTop) << k;
        previousTop = r.m_YMin;
    }
    Ref<Toggle> first = (*dropdown->items)[0]->get_toggle();
    Ref<Toggle> second = (*dropdown->items)[1]->get_toggle();
    Ref<Toggle> third = (*dropdown->items)[2]->get_toggle();
    EXPECT_EQ(Selected().GetObject(), second->get_gameObject().GetObject());
    EXPECT_EQ(first->NeighbourBelow().GetObject(), second.GetObject());
    EXPECT_EQ(third->NeighbourAbove().GetObject(), second.GetObject());
    EXPECT_EQ(first->NeighbourAbove().GetObject(), nullptr);
    EXPECT_TRUE(s_Chosen == std::vector<int32_t>{1}) << "opening chooses nothing";

    Ref<RectTransform> listRect = Cast<RectTransform>(dropdown->listObject->get_transform());
    EXPECT_FLOAT_EQ(Top(WorldRectOf(listRect)), 200.0f) << "hanging below the drop-down";
    EXPECT_EQ(dropdown->listObject->get_name()->ToUtf8(), Dropdown::kListObjectName);

    Ref<VeltoEngine::Canvas> listCanvas = dropdown->listObject->GetComponent<VeltoEngine::Canvas>();
    Ref<VeltoEngine::Canvas> blockerCanvas = dropdown->blocker->GetComponent<VeltoEngine::Canvas>();
    EXPECT_EQ(listCanvas->get_sortingOrder(), 30000);
    EXPECT_EQ(blockerCanvas->get_sortingOrder(), 29999);
    EXPECT_EQ(dropdown->blocker->get_transform()->get_parent().GetObject(),
              Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(m_CanvasRoot->GetTransform())).GetObject());
    EXPECT_FLOAT_EQ(WorldRectOf(Cast<RectTransform>(dropdown->blocker->get_transform())).m_Width, 400.0f);
    EXPECT_FALSE(parts.listTemplate->get_gameObject()->get_activeSelf()) << "the template is stored inactive";
}

TEST_F(UIDropdownTest, TheListShrinksToItsItemsButNeverGrows)
{
    struct Case
    {
        float templateHeight;
        float listHeight;
    };
    // Three items need 4 + 3 × 20 + 4.
    for (const Case& c : {Case{150.0f, 68.0f}, Case{50.0f, 50.0f}})
    {
        DropdownParts parts = NewDropdown(100.0f, 200.0f, c.templateHeight);
        parts.dropdown->OpenList();
        ASSERT_NE(parts.dropdown->listObject.GetObject(), nullptr);
        EXPECT_FLOAT_EQ(Cast<RectTransform>(parts.dropdown->listObject->get_transform())->get_rect().m_Height,
                        c.listHeight)
            << c.templateHeight;
    }
}

TEST_F(UIDropdownTest, AListReachingPastTheCanvasOpensTheOtherWayOnThatAxis)
{
    struct Case
    {
        const char* name;
        float x;
        float y;
        float templateWidth; // 0: the drop-down's 160
        bool flippedX;
        bool flippedY;
    };
    const Case cases[] = {
        {"fits", 100.0f, 200.0f, 0.0f, false, false},
        {"below the bottom", 100.0f, 40.0f, 0.0f, false, true},
        {"past the right edge", 200.0f, 200.0f, 260.0f, true, false},
    };
    for (const Case& c : cases)
    {
        DropdownParts parts = NewDropdown(c.x, c.y, 150.0f, c.templateWidth);
        // A template 150 high: five items keep it from shrinking below the
        // canvas's bottom edge for the low drop-down.
        parts.dropdown->AppendOptions(Texts({"D", "E", "F", "G"}));
        parts.dropdown->OpenList();
        ASSERT_NE(parts.dropdown->listObject.GetObject(), nullptr) << c.name;
        const Rect r = WorldRectOf(Cast<RectTransform>(parts.dropdown->listObject->get_transform()));
        if (c.flippedY)
            EXPECT_FLOAT_EQ(r.m_YMin, c.y + 30.0f) << c.name << ": above the drop-down";
        else
            EXPECT_FLOAT_EQ(Top(r), c.y) << c.name << ": below the drop-down";
        if (c.flippedX)
            EXPECT_FLOAT_EQ(Right(r), c.x + 160.0f) << c.name << ": ends at the drop-down's right edge";
        else
            EXPECT_FLOAT_EQ(r.m_XMin, c.x) << c.name << ": starts at the drop-down's left edge";
    }
}

TEST_F(UIDropdownTest, ClicksOpenTheListPickAnItemAndTheBlockerClosesItInRealTime)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    SetUITimeScale(0.0f); // the list fades and goes on the real clock
    Frame();

    Click(180.0f, 215.0f);
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr) << "a click on the drop-down opens the list";
    ASSERT_NE(dropdown->blocker.GetObject(), nullptr);
    for (int32_t i = 0; i < 12; ++i)
        Frame();
    EXPECT_FLOAT_EQ(ListAlpha(dropdown), 1.0f) << "faded in";
    EXPECT_EQ(Selected().GetObject(), (*dropdown->items)[0]->get_gameObject().GetObject()) << "the chosen item";

    // The items are 20 high from 196 down. The pointer over the second
    // selects it; a click on the third (its centre at 146) picks that.
    s_Input->mousePosition = Vector2(180.0f, 166.0f);
    Frame();
    EXPECT_EQ(Selected().GetObject(), (*dropdown->items)[1]->get_gameObject().GetObject()) << "the item entered";
    Click(180.0f, 146.0f);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    EXPECT_EQ(s_Chosen, std::vector<int32_t>{2});
    EXPECT_EQ(parts.caption->get_Content()->ToUtf8(), "C");
    EXPECT_EQ(dropdown->blocker.GetObject(), nullptr) << "the blocker goes at once";
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr) << "the list fades out first";
    EXPECT_EQ(Selected().GetObject(), dropdown->get_gameObject().GetObject());
    Frame(0.1);
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr) << "still fading after 0.1 s";
    EXPECT_LT(ListAlpha(dropdown), 1.0f);
    EXPECT_GT(ListAlpha(dropdown), 0.0f);
    Frame(0.1);
    EXPECT_EQ(dropdown->listObject.GetObject(), nullptr) << "gone after 0.15 s of real time at time scale 0";

    // Open again and click far from the list: the blocker takes it.
    Click(180.0f, 215.0f);
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    EXPECT_TRUE((*dropdown->items)[2]->get_toggle()->GetOn()) << "the list shows the new value";
    Ref<VeltoEngine::GameObject> firstList = dropdown->listObject;
    Click(20.0f, 20.0f);
    EXPECT_EQ(dropdown->blocker.GetObject(), nullptr);
    EXPECT_EQ(dropdown->get_selectedIndex(), 2);
    EXPECT_EQ(s_Chosen, std::vector<int32_t>{2}) << "closing chooses nothing";
    dropdown->OpenList();
    EXPECT_EQ(dropdown->listObject.GetObject(), firstList.GetObject()) << "no new list while the old one fades";
    EXPECT_EQ(dropdown->blocker.GetObject(), nullptr);
    Frame(0.2);
    EXPECT_EQ(dropdown->listObject.GetObject(), nullptr);
    dropdown->OpenList();
    EXPECT_NE(dropdown->listObject.GetObject(), nullptr) << "closed: it opens again";
}
// The navigation buttons through the standalone module: a submit on the
// selected drop-down opens the list, a down move goes to the next item, a
// cancel on that item closes the list.
TEST_F(UIDropdownTest, SubmitOpensTheListAMoveWalksTheItemsAndCancelClosesIt)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    Frame(); // the module becomes active
    s_System->SetSelected(dropdown->get_gameObject());
    auto press = [&](const char* name)
    {
        s_Input->NextFrame();
        s_Input->PressNamed(name);
        Frame();
        s_Input->NextFrame();
    };
    press("Submit");
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    EXPECT_EQ(Selected().GetObject(), (*dropdown->items)[0]->get_gameObject().GetObject());
    s_Input->vertical = -1.0f;
    s_Input->PressNamed("Vertical");
    Frame();
    s_Input->NextFrame();
    s_Input->vertical = 0.0f;
    Frame();
    EXPECT_EQ(Selected().GetObject(), (*dropdown->items)[1]->get_gameObject().GetObject()) << "down to the second";
    press("Cancel");
    EXPECT_EQ(dropdown->blocker.GetObject(), nullptr);
    EXPECT_EQ(Selected().GetObject(), dropdown->get_gameObject().GetObject());
    EXPECT_EQ(dropdown->get_selectedIndex(), 0) << "a cancel chooses nothing";
    EXPECT_TRUE(s_Chosen.empty());
}

// A template set after the first was prepared is checked and prepared at
// the next open: opened unprepared, it had no item, the open raised half way
// and left the copy on screen with the drop-down unable to open or close.
TEST_F(UIDropdownTest, ATemplateSetAfterTheFirstOpenIsPreparedBeforeTheNextOne)
{
    DropdownParts first = NewDropdown(100.0f, 200.0f);
    DropdownParts second = NewDropdown(100.0f, 100.0f);
    Ref<Dropdown> dropdown = first.dropdown;
    dropdown->OpenList();
    dropdown->CloseList();
    Frame(0.2);
    ASSERT_EQ(dropdown->listObject.GetObject(), nullptr);

    dropdown->set_listTemplate(second.listTemplate);
    dropdown->set_itemLabel(second.itemLabel);
    dropdown->set_itemIcon(second.itemIcon);
    dropdown->OpenList();
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    ASSERT_EQ(dropdown->items->Count(), 3);
    EXPECT_EQ((*dropdown->items)[1]->get_text()->get_Content()->ToUtf8(), "B");
    EXPECT_NE(dropdown->blocker.GetObject(), nullptr);
    EXPECT_FALSE(second.listTemplate->get_gameObject()->get_activeSelf()) << "stored inactive once prepared";

    // Setting the same template again keeps it prepared: no second item.
    dropdown->set_listTemplate(second.listTemplate);
    EXPECT_TRUE(dropdown->templateReady);
}

// Items whose toggles share a group: choosing one switches the others off,
// and those switches must not choose them back (each would switch the first
// off again, without end).
TEST_F(UIDropdownTest, ItemsInAToggleGroupChooseOnlyTheItemPicked)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    Ref<VeltoEngine::Transform> itemTransform = parts.itemLabel->get_transform()->get_parent();
    GameObject* content =
        static_cast<GameObject*>(NativeObjectOrNull(itemTransform->get_parent()->get_gameObject().Get()));
    Ref<ToggleGroup> group = Add<ToggleGroup>(*content);
    itemTransform->get_gameObject()->GetComponent<Toggle>()->set_Group(group);
    dropdown->set_selectedIndex(1);
    s_Chosen.clear();
    struct Case
    {
        int32_t picked;
        std::vector<int32_t> raised;
    };
    // The chosen one again raises nothing; another raises once.
    for (const Case& c : {Case{1, {}}, Case{2, {2}}})
    {
        Frame(0.2);
        dropdown->OpenList();
        ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
        ASSERT_EQ(dropdown->items->Count(), 3);
        s_Chosen.clear();
        (*dropdown->items)[c.picked]->get_toggle()->OnPointerClick(Pointer());
        EXPECT_EQ(dropdown->get_selectedIndex(), c.picked);
        EXPECT_EQ(s_Chosen, c.raised) << c.picked;
        EXPECT_EQ(dropdown->blocker.GetObject(), nullptr) << c.picked;
    }
}

// Two closes during one fade start two removals; the later one must not take
// a list opened after the earlier one has taken the old list (a removal that
// did not check would leave the new list's blocker over the canvas with no
// list to close).
TEST_F(UIDropdownTest, ASecondCloseDuringTheFadeLeavesAListOpenedSince)
{
    DropdownParts parts = NewDropdown(100.0f, 200.0f);
    Ref<Dropdown> dropdown = parts.dropdown;
    dropdown->OpenList();
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    dropdown->CloseList();
    Frame(0.1);
    // A cancel on an item closes the list of the drop-down above it.
    (*dropdown->items)[0]->OnCancel(New<UIEventData>(s_System));
    Frame(0.1);
    ASSERT_EQ(dropdown->listObject.GetObject(), nullptr) << "the first removal took the list";
    dropdown->OpenList();
    ASSERT_NE(dropdown->listObject.GetObject(), nullptr);
    Frame(0.1);
    EXPECT_NE(dropdown->listObject.GetObject(), nullptr) << "the second removal left the new list";
    EXPECT_EQ(dropdown->items->Count(), 3);
    EXPECT_NE(dropdown->blocker.GetObject(), nullptr);
}
} // namespace
} // namespace UITests
