// The tower controls on the tower fixture's battle: tower research with its
// radial menu and buy items, the tower menu with its upgrade and sell
// buttons, the upgrade icon and the progress ring. The menus' pointer, screen
// and camera natives are stand-ins: the mouse button is held while m_Mouse is
// set, the screen is 1000 x 500 and a world point (x, y, z) is seen at the
// screen point (100 x, 100 z).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include <map>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUIIconUpgrade.h"
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"
#include "Scripts/Game/Menus/TowerBuyItem.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Mesh.h"

namespace GameTests
{
namespace
{
using tovanix::Text;
using tovanix::Utf8;
using VeltoEngine::Vector3;

// The upgrade icon finds its cost text as an engine component.
const TestClassRegistration s_IconTextClasses(&RegisterTextRenderingClasses);

// Texts looked up by key come back as "text of <key>".
class LocalizerDouble : public tovanix::Localizer
{
public:
    // The key comes back inside the text, so a test can tell a localized label from a plain one:
    // key "X" gives "text of X".
    Ref<System::String> LookUp(Ref<System::String> key) override { return Text("text of " + Utf8(key)); }
};

// The constant exists for its initializer, which runs before main and puts the double's class into
// the test image with Localizer as its parent.
const bool s_TowerControlClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<LocalizerDouble>("GameTests", "LocalizerDouble",
                                   [](ambrel::ClassBuilder<LocalizerDouble>& c) { c.Parent<tovanix::Localizer>(); });
    });
struct ControlNatives
{
    // Texts of the stand-in text meshes, by wrapper.
    std::map<System::Object*, std::string> texts;
    // Read on every held query, so clearing it between two steps is how a test lets go of the
    // button.
    bool mouse = false;
    int32_t width = 1000;
    int32_t height = 500;
};
// The natives are plain functions without a fixture pointer, so they share their state through
// this function-local static. SetUp assigns a fresh ControlNatives to it before each test.
ControlNatives& Control()
{
    static ControlNatives s_Control;
    return s_Control;
}
int32_t ControlMouseHeld(int32_t button)
{
    // Only button 0 can be held; any other index reads as up even while the flag is set.
    return button == 0 && Control().mouse ? 1 : 0;
}
System::String* ControlGetText(VeltoEngine::Object* text)
{
    // Indexing the map adds an empty entry for a mesh that has no text yet, so the first read
    // gives an empty string and not null.
    return System::String::New(Control().texts[text].c_str());
}
void ControlSetText(VeltoEngine::Object* text, System::String* value)
{
    // A null string is stored as an empty one, so a later read returns "" for it.
    Control().texts[text] = value != nullptr ? value->ToUtf8() : std::string();
}
int32_t ControlMouseUp(int32_t)
{
    // A release is not reported through this call. Code under test sees the button go up only
    // because the held query turns to 0.
    return 0;
}
int32_t ControlScreenWidth()
{
    return Control().width;
}
int32_t ControlScreenHeight()
{
    return Control().height;
}
// World z becomes the screen's vertical axis and world y is dropped: (9.9, 0, 4.9) is seen at
// (990, 490). The depth is 0 for every point.
void ControlWorldToScreen(VeltoEngine::Camera*, Vector3f* world, Vector3f* screen)
{
    *screen = Vector3f(world->x * 100.0f, world->z * 100.0f, 0.0f);
}

// Handler for the Researched event. It writes into the shared call log, where CountCalls can tell
// one raise from two.
void RecordResearched(Ref<System::String> name)
{
    Calls().push_back("Researched " + Utf8(name));
}

// Adds script T to a native object and returns the typed wrapper, so tests can set its fields
// directly.
template <typename T>
Ref<T> AddControl(GameObject* object)
{
    return ScriptOf<T>(AddScript<T>(*object));
}
} // namespace

class TowerControlTest : public TowerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the lines below use its gui and m_Root.
        TowerFixture::SetUp();
        // Texts are keyed by wrapper address, and a later test may get an address again, so
        // entries left from an earlier test must go.
        Control() = ControlNatives();
        // These calls replace the engine's natives by name. They have to be in place before any
        // control is created or updated in the test.
        ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButton", &ControlMouseHeld);
        ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &ControlMouseUp);
        ambrel::AddInternalCall("VeltoEngine.Screen::get_width", &ControlScreenWidth);
        ambrel::AddInternalCall("VeltoEngine.Screen::get_height", &ControlScreenHeight);
        ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", &ControlWorldToScreen);
        ambrel::AddInternalCall("VeltoEngine.TextMesh::get_text", &ControlGetText);
        ambrel::AddInternalCall("VeltoEngine.TextMesh::set_text", &ControlSetText);
        s_Texts = New<TextList>();
        // The controls get the main camera through the gui double, and its projection ends in
        // ControlWorldToScreen.
        Cast<GUICameraDouble>(gui)->m_Camera = VeltoEngine::Camera::get_main();
        AddControl<LocalizerDouble>(MakeObject("Localizer", m_Root));
    }

    void TearDown() override
    {
        // The stand-in texts borrow a native object: they die before it.
        for (int32_t i = 0; i < s_Texts->Count(); ++i)
            (*s_Texts)[i]->m_CachedPtr = nullptr;
        s_Texts = nullptr;
        // These instances are static and outlive the test. Clearing them keeps the next test's
        // menu or research object from meeting one whose native object is gone.
        Statics<tovanix::TowerResearch>().Instance = nullptr;
        Statics<tovanix::GUIMenuTowerSelect>().Instance = nullptr;
        Statics<tovanix::GuiButtonSell>().Instance = nullptr;
        Statics<tovanix::GUIButtonUpgrade>().Instance = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
        m_Menu = nullptr;
        m_Research = nullptr;
        m_Keys = nullptr;
        m_Buttons = nullptr;
        m_TowerMenu = nullptr;
        m_Upgrade = nullptr;
        m_Sell = nullptr;
        m_SellTween = nullptr;
        m_Affordable = nullptr;
        // The event is static too: a handler added by one test would otherwise still be called in
        // the next.
        tovanix::TowerResearch::s_Events.Researched = nullptr;
        // The base goes last, since it takes down the objects that everything released above
        // refers to.
        TowerFixture::TearDown();
    }

    // A real component of engine class T on the object.
    template <typename T, typename Script>
    Ref<Script> AddEngineComponent(GameObject* object)
    {
        // Builds the native component by hand: T names the engine class to produce, Script the
        // wrapper class to hand back. Reset gives the component its default values before it is
        // attached, and the wrapper is then fetched from the object by type.
        auto* component = static_cast<Velto::Component*>(
            Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        object->AttachComponentNoNotify(component);
        object->FinishAddingComponent(component);
        return ScriptObject(object)->GetComponent<Script>();
    }
    // A text mesh stand-in: a live wrapper (it borrows the object's transform
    // as its native) whose text the stand-in natives keep.
    static Ref<VeltoEngine::TextMesh> MakeText(GameObject* object)
    {
        // The wrapper is made on its own and is not a component of the object, so GetComponent
        // does not find it. Tests assign it to a field such as priceText or labelText. It is
        // listed in s_Texts so that TearDown can detach it from the borrowed transform.
        Ref<VeltoEngine::TextMesh> text = New<VeltoEngine::TextMesh>();
        text->m_CachedPtr = object->GetTransform();
        s_Texts->Add(text);
        return text;
    }
    using TextList = System::Collections::Generic::List<VeltoEngine::TextMesh>;
    static inline Ref<TextList> s_Texts;
    Ref<VeltoEngine::Renderer> AddRenderer(GameObject* object)
    {
        return AddEngineComponent<::MeshRenderer, VeltoEngine::Renderer>(object);
    }

    // The research object with one item per key (price, time), the radial
    // menu with one buy item per entry, started by one engine frame.
    void MakeResearch(const std::vector<std::string>& keys, float price = 10.0f, float time = 1.0f)
    {
        GameObject* menuObject = MakeObject("TowerSelect", m_Root);
        m_Menu = AddControl<tovanix::GUIMenuTowerSelect>(menuObject);
        GameObject* researchObject = MakeObject("Research", m_Root);
        m_Research = AddControl<tovanix::TowerResearch>(researchObject);
        m_Research->items = Array<tovanix::TowerResearchItem>::New(static_cast<int32_t>(keys.size()));
        m_Keys = New<KeyList>();
        m_Buttons = New<ButtonList>();
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // One key object and one button per key name; buttons are named
            // after their keys, as the saved research finds them.
            size_t first = 0;
            // The search ends at i at the latest, because a name equals itself. first < i
            // therefore means that the name has been seen before.
            while (keys[first] != keys[i])
                ++first;
            Ref<tovanix::TowerResearchItem> item = New<tovanix::TowerResearchItem>();
            // A repeated name takes the key object made for its first item, so both items refer to
            // the same object and not just to equal names.
            item->key =
                first < i ? (*m_Keys)[static_cast<int32_t>(first)] : ScriptObject(MakeObject(keys[i], m_PrefabRoot));
            item->price = price;
            item->researchTime = time;
            (*m_Research->items)[static_cast<int32_t>(i)] = item;
            m_Keys->Add(item->key);
            if (first < i)
                continue;
            GameObject* buttonObject = MakeObject(keys[i], menuObject);
            // The price and lock children carry the names that TowerBuyItem declares for them, and
            // they exist before the script is added.
            GameObject* priceObject = MakeObject(tovanix::TowerBuyItem::kPriceChild, buttonObject);
            MakeObject(tovanix::TowerBuyItem::kLockChild, buttonObject);
            AddControl<tovanix::ScaleShake>(buttonObject);
            Ref<tovanix::TowerBuyItem> button = AddControl<tovanix::TowerBuyItem>(buttonObject);
            button->priceText = MakeText(priceObject);
            // The button holds the same key object as its item; this shared reference is what
            // links a purchase to the research item.
            button->key = item->key;
            m_Buttons->Add(button);
        }
        // The frame lets the new scripts start before Populate gathers the buttons. The log is
        // cleared last, so a test counts only what it causes itself.
        RunScriptTestFrame();
        m_Menu->Populate();
        Calls().clear();
    }

    // Position of a button relative to the menu's centre, which keeps the expected values free of
    // where the menu stands.
    Vector3 RingOffset(int32_t index) { return (*m_Buttons)[index]->get_transform()->get_position() - m_Menu->centre; }

    using ButtonList = System::Collections::Generic::List<tovanix::TowerBuyItem>;
    using KeyList = System::Collections::Generic::List<VeltoEngine::GameObject>;
    // Static like s_Texts, so these references outlast the fixture object of a single test and
    // TearDown has to clear each of them.
    static inline Ref<tovanix::GUIMenuTowerSelect> m_Menu;
    static inline Ref<tovanix::TowerResearch> m_Research;
    static inline Ref<KeyList> m_Keys;
    static inline Ref<ButtonList> m_Buttons;
    static inline Ref<tovanix::TowerMenu> m_TowerMenu;
    static inline Ref<tovanix::GUIButtonUpgrade> m_Upgrade;
    static inline Ref<tovanix::GuiButtonSell> m_Sell;
    static inline Ref<tovanix::ScaleTween> m_SellTween;
    static inline Ref<VeltoEngine::Renderer> m_Affordable;
};

// ---- radial menu ----

TEST_F(TowerControlTest, TheRingPutsTheFirstItemAboveTheCentreAndSpacesTheOthersEvenly)
{
    MakeResearch({"A"});
    m_Menu->Open();
    EXPECT_NEAR(RingOffset(0).x, 0.0f, 1e-4f);
    EXPECT_NEAR(RingOffset(0).y, 48.0f, 1e-4f);

    // The first menu is closed before MakeResearch replaces m_Menu and m_Buttons, because
    // afterwards the test has no reference to it.
    m_Menu->Hide();
    MakeResearch({"B", "C", "D", "E"});
    m_Menu->Open();
    // Four items stand 90 degrees apart on a radius of 48, counter-clockwise from the top: B
    // above, C to the left, D below, E to the right.
    const float expected[4][2] = {{0, 48}, {-48, 0}, {0, -48}, {48, 0}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(RingOffset(i).x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(RingOffset(i).y, expected[i][1], 1e-3f) << i;
    }
}

TEST_F(TowerControlTest, ABoughtItemLeavesTheRingUntilReset)
{
    MakeResearch({"A", "B", "C", "D"});
    (*m_Buttons)[0]->SetBought(true);
    // Three items are left, 120 degrees apart. The second button moves up to the top, and the
    // third stands at x = -48 * sin(120°), about -41.6.
    m_Menu->Open();
    EXPECT_NEAR(RingOffset(1).y, 48.0f, 1e-3f);
    EXPECT_NEAR(RingOffset(2).x, -48.0f * 0.8660254f, 1e-3f);
    EXPECT_FALSE((*m_Buttons)[0]->get_gameObject()->get_activeSelf());

    m_Menu->Hide();
    // Reset makes the first item available again, so the spacing returns to 90 degrees and the
    // second button moves from the top to x = -48.
    m_Menu->Reset();
    EXPECT_FALSE((*m_Buttons)[0]->IsBought());
    m_Menu->Open();
    EXPECT_NEAR(RingOffset(0).y, 48.0f, 1e-3f);
    EXPECT_NEAR(RingOffset(1).x, -48.0f, 1e-3f);
}

TEST_F(TowerControlTest, AMenuWithoutResearchObjectOffersNothing)
{
    GameObject* menuObject = MakeObject("TowerSelect", m_Root);
    GameObject* buttonObject = MakeObject("Button", menuObject);
    AddControl<tovanix::TowerBuyItem>(buttonObject);
    Ref<tovanix::GUIMenuTowerSelect> menu = AddControl<tovanix::GUIMenuTowerSelect>(menuObject);
    // No TowerResearch exists here, so no key can be matched to an item: the list stays empty, and
    // the button is switched off instead of being shown without an offer.
    menu->Populate();
    menu->Open();
    EXPECT_EQ(menu->Items()->Count(), 0);
    EXPECT_FALSE(ScriptObject(buttonObject)->get_activeSelf());
}

// ---- research ----

// A second research object or radial menu is an error of the scene; the one
// that registers last takes over.
TEST_F(TowerControlTest, ASecondResearchObjectOrMenuLogsAnErrorAndTakesOver)
{
    MakeResearch({"Cannon"});
    Ref<tovanix::GUIMenuTowerSelect> second =
        AddControl<tovanix::GUIMenuTowerSelect>(MakeObject("Second menu", m_Root));
    ASSERT_EQ(tovanix::GUIMenuTowerSelect::get_Instance().GetObject(), second.GetObject());
    // The capture starts after the second menu has registered. The two errors counted below belong
    // to the second research object and to the first menu being enabled again.
    ScopedLogCapture log;
    Ref<tovanix::TowerResearch> research = AddControl<tovanix::TowerResearch>(MakeObject("Second research", m_Root));
    // The first menu, enabled again while the second is registered.
    m_Menu->set_enabled(false);
    // Enabling registers again, so the first menu takes the instance back from the second. The
    // error names its object, "TowerSelect".
    m_Menu->set_enabled(true);
    RunScriptTestFrame();
    EXPECT_EQ(tovanix::TowerResearch::get_Instance().GetObject(), research.GetObject());
    EXPECT_EQ(tovanix::GUIMenuTowerSelect::get_Instance().GetObject(), m_Menu.GetObject());
    const std::vector<std::string> errors = log.Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("Second research") != std::string::npos; }));
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("TowerSelect") != std::string::npos; }));
}

TEST_F(TowerControlTest, HoldingTheResearchObjectOpensTheMenuOnlyAfterATenthOfASecond)
{
    MakeResearch({"A"});
    Control().mouse = true;
    m_Research->OnPress();
    // Steps are 1/64 s long. The button goes up before the limit of 0.1 s, and the next step drops
    // the hold without opening anything.
    Step(3); // 0.047 s
    Control().mouse = false;
    Step(1);
    EXPECT_FALSE(m_Menu->IsOpen());
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchIdle);

    Control().mouse = true;
    m_Research->OnPress();
    // 6/64 s is 0.094 s, still too short; the seventh step makes 0.109 s. If the time of the first
    // press were kept, the menu would already be open here.
    Step(6);
    EXPECT_FALSE(m_Menu->IsOpen());
    Step(1); // 7 / 64 s
    EXPECT_TRUE(m_Menu->IsOpen());
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchIdle);
}

TEST_F(TowerControlTest, BuyingAKeyThatTwoItemsShareTakesTheFirstAvailable)
{
    MakeResearch({"A", "A"});
    (*m_Research->items)[1]->price = 7.0f;
    // Both items answer to the same button. The price of 7 given to the second one shows below
    // which of them the lookup returns.
    m_Research->OnBought((*m_Buttons)[0]);
    EXPECT_FALSE((*m_Research->items)[0]->available);
    EXPECT_TRUE((*m_Research->items)[1]->available);
    EXPECT_EQ(m_Research->GetSaved()->itemIndex, 0);
    EXPECT_FLOAT_EQ(m_Research->FindAvailableItem((*m_Keys)[0])->price, 7.0f);

    // Set back by hand so that the second purchase can begin without running the first research to
    // its end.
    m_Research->GetSaved()->phase = tovanix::kResearchIdle;
    m_Research->OnBought((*m_Buttons)[0]);
    EXPECT_EQ(m_Research->GetSaved()->itemIndex, 1);
    // With both items taken, the key itself counts as sold out.
    EXPECT_FALSE(m_Research->IsAvailable((*m_Keys)[0]));
}

TEST_F(TowerControlTest, APriceOfTwelvePointSevenShowsTwelveAndExactlyThatMuchMoneyBuys)
{
    MakeResearch({"A"}, 12.7f);
    EXPECT_EQ(Utf8((*m_Buttons)[0]->priceText->get_text()), "12");
    (*m_Buttons)[0]->GetShake()->SkipToShown();
    m_Menu->Open();
    (*m_Buttons)[0]->GetShake()->SkipToShown();

    // The label drops the fraction, but the purchase compares the full price: 12.69 would be
    // enough for the 12 shown and is refused against 12.7.
    status->SetMoney(12.69f);
    (*m_Buttons)[0]->OnTap();
    EXPECT_FALSE((*m_Buttons)[0]->IsBought());

    status->SetMoney(12.7f);
    (*m_Buttons)[0]->OnTap();
    EXPECT_TRUE((*m_Buttons)[0]->IsBought());
    // Exactly the price is taken, which leaves 0. The purchase also closes the menu and puts the
    // research into its first phase at once.
    EXPECT_FLOAT_EQ(status->GetMoney(), 0.0f);
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchBought);
    EXPECT_FALSE(m_Menu->IsOpen());

    // A second tap on a bought item does nothing.
    status->SetMoney(50.0f);
    (*m_Buttons)[0]->OnTap();
    EXPECT_FLOAT_EQ(status->GetMoney(), 50.0f);
}

TEST_F(TowerControlTest, ResearchedIsRaisedOnceAfterTheHoldAndTheTowerJoinsTheBar)
{
    MakeResearch({"A"}, 10.0f, 0.25f);
    tovanix::TowerResearch::add_Researched(tovanix::TowerResearchHandler::Create<&RecordResearched>());
    // OnBought is called directly, so this test needs neither an open menu nor money.
    m_Research->OnBought((*m_Buttons)[0]);
    // Bought, 0.25 s of research, the swap to the done look.
    for (int32_t i = 0; i < 200 && m_Research->GetPhase() != tovanix::kResearchDone; ++i)
        RunScriptTestFrame();
    // The loop above is bounded, so a research that gets stuck fails here instead of hanging the
    // test.
    ASSERT_EQ(m_Research->GetPhase(), tovanix::kResearchDone);
    for (int32_t i = 0; i < 95; ++i)
        RunScriptTestFrame();
    // The done look is held for a while before the event: nothing after 95 frames, the event by
    // the 98th. The three frames leave room for rounding at the boundary.
    EXPECT_EQ(CountCalls("Researched A"), 0);
    for (int32_t i = 0; i < 3; ++i)
        RunScriptTestFrame();
    EXPECT_EQ(CountCalls("Researched A"), 1);
    EXPECT_EQ(CountCalls("Gui.AddTowerButton A"), 1);
    // Running on well past the event shows that it is not raised again and that the research comes
    // back to idle, ready for another purchase.
    for (int32_t i = 0; i < 200; ++i)
        RunScriptTestFrame();
    EXPECT_EQ(CountCalls("Researched A"), 1);
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchIdle);
}

TEST_F(TowerControlTest, ALevelSavedHalfwayThroughAResearchResumesAtHalfTheFill)
{
    MakeResearch({"A", "B"}, 10.0f, 1.0f);
    m_Research->OnBought((*m_Buttons)[1]);
    // The step that changes the phase adds no progress. The 32 steps after it make 32/64 = 0.5,
    // which is exact in binary.
    Step(1); // Bought -> Researching
    Step(32);
    ASSERT_EQ(m_Research->GetPhase(), tovanix::kResearchResearching);
    ASSERT_FLOAT_EQ(m_Research->GetSaved()->progress, 0.5f);
    m_Research->Save();

    // The level comes back: fresh state, then the restore.
    m_Research->ResetAll();
    m_Research->saved = nullptr;
    m_Research->currentButton = nullptr;
    (*m_Buttons)[1]->SetBought(false);
    m_Research->Load();
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchResearching);
    EXPECT_FLOAT_EQ(m_Research->GetSaved()->progress, 0.5f);
    EXPECT_EQ(m_Research->GetCurrentButton().Get(), (*m_Buttons)[1].Get());
    EXPECT_TRUE((*m_Buttons)[1]->IsBought());
    EXPECT_FALSE((*m_Research->items)[1]->available);
    // Only the bought item is taken out of the offer; the restore leaves the other one alone.
    EXPECT_TRUE((*m_Research->items)[0]->available);
    // 0.5 + 31/64 is just short of 1, and the 32nd step completes the research. The resumed run
    // thus takes exactly the time that was left.
    Step(31);
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchResearching);
    Step(1);
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchRevealing);
}

TEST_F(TowerControlTest, AnUnreadableSavedResearchLeavesEveryItemAvailable)
{
    MakeResearch({"A"});
    // The stored XML breaks off after the phase value. Load must not take over the 3 it could
    // already have read, and falls back to an idle state with nothing bought.
    tovanix::SaveManager::SetString(Text(tovanix::TowerResearch::kStateKey), Text("<TowerResearchState><phase>3"));
    m_Research->Load();
    EXPECT_EQ(m_Research->GetPhase(), tovanix::kResearchIdle);
    EXPECT_TRUE((*m_Research->items)[0]->available);
    EXPECT_FALSE((*m_Buttons)[0]->IsBought());
}

// ---- tower menu ----

class TowerMenuTest : public TowerControlTest
{
protected:
    // The menu with both buttons (scale tweens, renderers, labels, rings).
    void MakeMenu()
    {
        GameObject* menuObject = MakeObject("TowerMenu", m_Root);
        // The two buttons are children of the menu object, so the local positions checked in the
        // layout test are relative to the menu.
        GameObject* upgradeObject = MakeObject("Upgrade", menuObject);
        GameObject* sellObject = MakeObject("Sell", menuObject);
        GameObject* upgradeLabel = MakeObject("UpgradeLabel", upgradeObject);
        GameObject* sellLabel = MakeObject("SellLabel", sellObject);
        AddRenderer(sellObject);
        m_Affordable = AddRenderer(MakeObject("Affordable", upgradeObject));

        m_Upgrade = AddControl<tovanix::GUIButtonUpgrade>(upgradeObject);
        m_Upgrade->labelText = MakeText(upgradeLabel);
        m_Upgrade->labelRenderer = AddRenderer(upgradeLabel);
        m_Upgrade->affordableRenderer = m_Affordable;
        m_Upgrade->tween = AddControl<tovanix::ScaleTween>(upgradeObject);
        m_Sell = AddControl<tovanix::GuiButtonSell>(sellObject);
        m_Sell->labelText = MakeText(sellLabel);
        m_Sell->labelRenderer = AddRenderer(sellLabel);
        // Kept in its concrete type because tests call SetImmediate on it; the upgrade button's
        // tween has to be cast for that.
        m_SellTween = AddControl<tovanix::ScaleTween>(sellObject);
        m_Sell->tween = m_SellTween;

        m_TowerMenu = AddControl<tovanix::TowerMenu>(menuObject);
        // The buttons, offset and margin are set before Register and the first frame, so the menu
        // starts with complete fields.
        m_TowerMenu->upgradeButton = m_Upgrade;
        m_TowerMenu->sellButton = m_Sell;
        m_TowerMenu->buttonOffset = VeltoEngine::Vector2(40.0f, 30.0f);
        m_TowerMenu->edgeMargin = VeltoEngine::Vector2(4.0f, 6.0f);
        Statics<tovanix::TowerMenu>().Instance = m_TowerMenu;
        m_TowerMenu->Register();
        RunScriptTestFrame();
        Calls().clear();
    }
};

TEST_F(TowerMenuTest, TheRefundIsRoundedToTheNearestTenWithHalvesUp)
{
    MakeMenu();
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    tower->Record()->investedMoney = 100;
    // With 100 invested, a factor of 0.749 gives 74.9 and rounds down to 70, while 0.75 gives 75,
    // exactly halfway, and rounds up to 80.
    const struct
    {
        float ratio;
        const char* shown;
    } cases[] = {{0.749f, "70"}, {0.75f, "80"}, {0.5f, "50"}, {0.0f, "0"}};
    for (const auto& c : cases)
    {
        status->sellRefundFactor = c.ratio;
        // The label is written when the button is shown, so each new factor needs another ShowFor.
        m_Sell->ShowFor(tower);
        EXPECT_EQ(Utf8(m_Sell->labelText->get_text()), c.shown) << c.ratio;
    }
}

TEST_F(TowerMenuTest, MoneyEqualToTheNextCostIsAffordableAndTheTopLevelIsNotForSale)
{
    MakeMenu();
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    const int32_t cost = tower->GetNextLevelCost();
    // Money equal to the cost is the boundary that must still count as enough; half a unit less,
    // further down, must not.
    status->SetMoney(static_cast<float>(cost));
    m_Upgrade->ShowFor(tower);
    EXPECT_TRUE(m_Affordable->get_enabled());
    EXPECT_EQ(Utf8(m_Upgrade->labelText->get_text()), std::to_string(cost));
    status->SetMoney(static_cast<float>(cost) - 0.5f);
    // ShowOffer works on the tower remembered from ShowFor and only refreshes the price and the
    // affordable mark.
    m_Upgrade->ShowOffer();
    EXPECT_FALSE(m_Affordable->get_enabled());

    tower->Record()->level = tovanix::Tower::kMaxLevel;
    // There is far more money than any check here needs, so the missing mark can only come from
    // the top level.
    status->SetMoney(10000.0f);
    m_Upgrade->ShowOffer();
    EXPECT_FALSE(m_Affordable->get_enabled());
    EXPECT_EQ(Utf8(m_Upgrade->labelText->get_text()), std::string("text of ") + m_Upgrade->kTopLevelText);
    // The button is brought to its full size before the press, so the refusal is tested on a
    // button that is completely shown.
    m_Upgrade->tween->Show(true);
    Cast<tovanix::ScaleTween>(m_Upgrade->tween)->SetImmediate(true);
    m_Upgrade->OnPress();
    EXPECT_FALSE(tower->IsUpgrading());
    EXPECT_FLOAT_EQ(status->GetMoney(), 10000.0f);
}

TEST_F(TowerMenuTest, ATowerInTheTopRightCornerPutsUpgradeBelowAndSellToTheLeft)
{
    MakeMenu();
    // Seen at (990, 490) on the 1000 x 500 screen.
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(9.9f, 0, 4.9f));
    m_TowerMenu->ShowFor(tower);
    EXPECT_TRUE(m_TowerMenu->IsShowing(tower));
    // Half the offset (20, 15) plus the margin (4, 6).
    const Vector3 upgrade = m_Upgrade->get_transform()->get_localPosition();
    const Vector3 sell = m_Sell->get_transform()->get_localPosition();
    // Near two edges the buttons leave the diagonal: upgrade goes straight down by 15 + 6 = 21,
    // sell straight left by 20 + 4 = 24.
    EXPECT_FLOAT_EQ(upgrade.x, 0.0f);
    EXPECT_FLOAT_EQ(upgrade.y, -21.0f);
    EXPECT_FLOAT_EQ(sell.x, -24.0f);
    EXPECT_FLOAT_EQ(sell.y, 0.0f);
}

TEST(TowerMenuLayout, EachEdgeCaseMovesTheButtonsInside)
{
    // The half offset decides what still fits: 990 + 20 passes the width of 1000, 490 + 15 passes
    // the height of 500, and 10 - 20 falls below 0.
    const VeltoEngine::Vector2 offset(40, 30), half(20, 15), margin(4, 6);
    const struct
    {
        float x, y;
        float upX, upY, sellX, sellY;
    } cases[] = {
        {500, 200, -20, 15, 20, 15},   // middle
        {500, 490, -20, -15, 20, -15}, // top
        {990, 200, -24, 0, 0, 21},     // right
        {10, 200, 0, 21, 24, 0},       // left
        {10, 490, 24, 0, 0, -21},      // left, top
    };
    for (const auto& c : cases)
    {
        // ComputeLayout is static and takes all it needs as arguments, so no fixture is required.
        // The results are whole numbers, which allows exact comparison.
        const tovanix::TowerMenuLayout layout =
            tovanix::TowerMenu::ComputeLayout(Vector3(c.x, c.y, 0), 1000, 500, offset, half, margin, 1.0f);
        EXPECT_EQ(layout.upgrade.x, c.upX) << c.x << "," << c.y;
        EXPECT_EQ(layout.upgrade.y, c.upY) << c.x << "," << c.y;
        EXPECT_EQ(layout.sell.x, c.sellX) << c.x << "," << c.y;
        EXPECT_EQ(layout.sell.y, c.sellY) << c.x << "," << c.y;
    }
}

TEST_F(TowerMenuTest, PausingClosesTheMenuAndTheSmallScreenScaleIsAppliedOnce)
{
    MakeMenu(); // enabled, then registered a second time
    // The scale is 2 although the menu was registered twice; doubling at each registration would
    // give 4.
    EXPECT_FLOAT_EQ(m_TowerMenu->get_transform()->get_localScale().x, 2.0f);
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    m_TowerMenu->ShowFor(tower);
    ASSERT_TRUE(m_TowerMenu->IsShowing(tower));
    // The event is raised for both directions of the change, and only the start of a pause may
    // close the menu.
    tovanix::GameStatus::RaisePauseChanged(false);
    EXPECT_TRUE(m_TowerMenu->IsShowing(tower));
    tovanix::GameStatus::RaisePauseChanged(true);
    EXPECT_FALSE(m_TowerMenu->IsShowing(tower));

    MakeResearch({"A"});
    m_Menu->Open();
    // The radial menu answers the same event on its own, independently of the tower menu.
    tovanix::GameStatus::RaisePauseChanged(true);
    EXPECT_FALSE(m_Menu->IsOpen());
}

TEST_F(TowerMenuTest, ReleasingSellEarlyRestoresItsScaleAndTheRingRunsBack)
{
    MakeMenu();
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    m_TowerMenu->ShowFor(tower);
    // The tween is finished first, because a scale read halfway through it would be no use as the
    // reference for the checks below.
    m_SellTween->SetImmediate(true);
    const Vector3 scale = m_Sell->get_transform()->get_localScale();

    Control().mouse = true;
    m_Sell->OnPress();
    EXPECT_FLOAT_EQ(m_Sell->get_transform()->get_localScale().x, scale.x * 1.2f);
    for (int32_t i = 0; i < 16; ++i) // 0.25 s
        m_Sell->UpdateHold();
    Control().mouse = false;
    // The update that notices the release restores the scale but leaves the timer at 0.25 s.
    // Running back starts with the next update.
    m_Sell->UpdateHold();
    EXPECT_FALSE(m_Sell->holding);
    EXPECT_FLOAT_EQ(m_Sell->get_transform()->get_localScale().x, scale.x);
    EXPECT_FLOAT_EQ(m_Sell->holdTimer, 0.25f);
    for (int32_t i = 0; i < 8; ++i)
        m_Sell->UpdateHold();
    // Eight updates of 1/64 s take 0.125 s off, so the ring runs back as fast as it fills.
    EXPECT_FLOAT_EQ(m_Sell->holdTimer, 0.125f);

    // Pressing again continues from what is left: 0.375 s more sells.
    Control().mouse = true;
    m_Sell->OnPress();
    // A full hold is 0.5 s. With 0.125 s left over, 24 updates are needed: after 23 the tower
    // still stands, and the next one sells it.
    for (int32_t i = 0; i < 23; ++i)
        m_Sell->UpdateHold();
    EXPECT_TRUE(VeltoEngine::Object::Exists(tower));
    m_Sell->UpdateHold();
    // The tower is checked after a frame, once its destruction has taken effect. The menu must
    // have let go of it as well.
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(tower));
    EXPECT_EQ(m_TowerMenu->GetTower().GetObject(), nullptr);
}

// ---- upgrade icon and ring ----

class UpgradeIconTest : public TowerMenuTest
{
protected:
    // A ring of `count` vertices on its own object.
    Ref<tovanix::ProgressRing> MakeRing(int32_t count)
    {
        GameObject* object = MakeObject("Ring", m_Root);
        Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
        // Only the number of vertices matters here, so they all keep their default position. The
        // mesh is set before Init, which prepares the ring for it.
        mesh->set_vertices(Array<Vector3>::New(count));
        Ref<VeltoEngine::MeshFilter> filter = AddEngineComponent<::MeshFilter, VeltoEngine::MeshFilter>(object);
        filter->set_mesh(mesh);
        Ref<tovanix::ProgressRing> ring = AddControl<tovanix::ProgressRing>(object);
        ring->Init();
        return ring;
    }

    // The icon prefab the upgrade button leaves on an upgrading tower.
    void MakeIconPrefab()
    {
        GameObject* prefab = MakeObject("UpgradeIcon", m_PrefabRoot);
        MakeObject("Part", prefab);
        GameObject* cost = MakeObject("Cost", prefab);
        // A real component is needed here, unlike MakeText: the icon looks its text up on
        // costObject, and a loose wrapper would not be found there.
        ScriptObject(cost)->AddComponent<VeltoEngine::TextMesh>();
        AddControl<tovanix::ScaleShake>(prefab);
        Ref<tovanix::GUIIconUpgrade> icon = AddControl<tovanix::GUIIconUpgrade>(prefab);
        icon->costObject = ScriptObject(cost);
        // Needs m_Upgrade, so MakeMenu has to run before this method.
        m_Upgrade->upgradeIconPrefab = ScriptObject(prefab);
    }

    // Returns the first icon that is active in the hierarchy, or null if there is none, so callers
    // check the result before using it.
    static Ref<tovanix::GUIIconUpgrade> FindIcon()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(::MonoBehaviour::GetClassInfoStatic(), found, false);
        // The search returns scripts of every type; As gives null for those that are not upgrade
        // icons, and they are skipped.
        for (Object* object : found)
            if (Ref<tovanix::GUIIconUpgrade> icon = As<tovanix::GUIIconUpgrade>(
                    Ref<System::Object>::FromObject(static_cast<::MonoBehaviour*>(object)->GetInstance())))
                if (icon->get_gameObject()->get_activeInHierarchy())
                    return icon;
        return nullptr;
    }

    // A cannon whose upgrade was started from its menu, the menu closed: the
    // upgrade's icon stands over it.
    Ref<tovanix::Tower> UpgradingCannon()
    {
        MakeMenu();
        MakeIconPrefab();
        Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
        // The money is set before the upgrade starts, since StartUpgrade has a cost to cover.
        status->SetMoney(1000.0f);
        m_TowerMenu->ShowFor(tower);
        tower->StartUpgrade();
        m_TowerMenu->CloseFor(tower);
        RunScriptTestFrame();
        return tower;
    }
};

TEST_F(UpgradeIconTest, AFortyVertexRingAtOneHalfLightsTenVerticesOnEachSide)
{
    Ref<tovanix::ProgressRing> ring = MakeRing(40);
    ring->SetValue(0.5f);
    // The two halves start at vertices 0 and 20, and vertex i of a half gets alpha = value * 20 -
    // i. At 0.5 this runs from 10 down to 1 for the first ten, and is zero or below for the rest.
    Ref<Array<VeltoEngine::Color>> colours = ring->mesh->get_colors();
    ASSERT_EQ(colours->Count(), 40);
    for (int32_t i = 0; i < 20; ++i)
    {
        EXPECT_FLOAT_EQ((*colours)[i].a, 10.0f - static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ((*colours)[20 + i].a, 10.0f - static_cast<float>(i)) << i;
    }
    // Alpha is not clamped to 0..1: at value 0 vertex 7 gets 0 - 7 = -7, and at value 1 vertex 27,
    // the eighth of its half, gets 20 - 7 = 13.
    ring->SetValue(0.0f);
    EXPECT_FLOAT_EQ((*ring->mesh->get_colors())[7].a, -7.0f);
    ring->SetValue(1.0f);
    EXPECT_FLOAT_EQ((*ring->mesh->get_colors())[27].a, 13.0f);
}

TEST_F(UpgradeIconTest, TheIconOfADestroyedTowerVanishesThatFrame)
{
    Ref<tovanix::Tower> tower = UpgradingCannon();
    Ref<tovanix::GUIIconUpgrade> icon = FindIcon();
    ASSERT_NE(icon.GetObject(), nullptr);
    EXPECT_EQ(icon->GetTower().Get(), tower.Get());
    EXPECT_EQ(icon->GetState(), tovanix::kIconWatching);

    // The tower goes without its upgrade ending, so the icon must not play its leaving animation:
    // one frame later it is gone.
    DestroyTree(NativeOf(tower->get_gameObject()));
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(icon));
}

TEST_F(UpgradeIconTest, TheNewIconShowsTheNextLevelsCost)
{
    Ref<tovanix::Tower> tower = UpgradingCannon();
    Ref<tovanix::GUIIconUpgrade> icon = FindIcon();
    ASSERT_NE(icon.GetObject(), nullptr);
    // Texts are kept per wrapper, so this reads what the icon wrote only because GetComponent
    // returns the same wrapper for the same component.
    Ref<VeltoEngine::TextMesh> cost = icon->costObject->GetComponent<VeltoEngine::TextMesh>();
    ASSERT_TRUE(VeltoEngine::Object::Exists(cost));
    EXPECT_EQ(Utf8(cost->get_text()), std::to_string(tower->GetNextLevelCost()))
        << "the icon is handed its tower before its start-up";
}

TEST_F(UpgradeIconTest, WhenTheUpgradeEndsTheIconShrinksOutAndThenGoes)
{
    Ref<tovanix::Tower> tower = UpgradingCannon();
    Ref<tovanix::GUIIconUpgrade> icon = FindIcon();
    ASSERT_NE(icon.GetObject(), nullptr);
    for (int32_t i = 0; i < 200 && tower->IsUpgrading(); ++i)
        RunScriptTestFrame();
    ASSERT_FALSE(tower->IsUpgrading());
    // The icon may have been updated before the tower in the frame that ended the upgrade. It then
    // still watches and needs one more frame to notice.
    if (icon->GetState() == tovanix::kIconWatching)
        RunScriptTestFrame();
    EXPECT_TRUE(VeltoEngine::Object::Exists(icon));
    EXPECT_EQ(icon->GetState(), tovanix::kIconLeaving);
    // Leaving takes several frames, so the icon is expected to be gone within 30 and not at once.
    // The tower must outlive it.
    for (int32_t i = 0; i < 30 && VeltoEngine::Object::Exists(icon); ++i)
        RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(icon));
    EXPECT_TRUE(VeltoEngine::Object::Exists(tower));
}

TEST_F(UpgradeIconTest, ATowerRestoredWhileUpgradingGetsItsIcon)
{
    MakeMenu();
    MakeIconPrefab();
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    status->SetMoney(1000.0f);
    tower->StartUpgrade();
    // The state is saved in the middle of the upgrade, so the record holds an upgrade still under
    // way.
    Step(10);
    tower->SaveState(Text("Saved"));
    // The first tower is still alive, so its place is marked free by hand before another tower is
    // restored from its record.
    tower->GetPlace()->SetFree(true);

    Ref<tovanix::Tower> restored = MakeTowerObject("Restored", {});
    // The models are built before RestoreState, which brings the saved level and the running
    // upgrade onto them.
    restored->BuildModels();
    restored->RestoreState(
        Cast<tovanix::TowerRecord>(tovanix::PrefsXml::LoadObject(Text("Saved"), TypeOf<tovanix::TowerRecord>())));
    ASSERT_TRUE(restored->IsUpgrading());
    RunScriptTestFrame();
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(::MonoBehaviour::GetClassInfoStatic(), found, false);
    int32_t watching = 0;
    // The first tower may have an icon too, so icons are counted by the tower they watch. Exactly
    // one must belong to the restored tower: none would mean that the restore forgot it, two that
    // it was made twice.
    for (Object* object : found)
        if (Ref<tovanix::GUIIconUpgrade> each = As<tovanix::GUIIconUpgrade>(
                Ref<System::Object>::FromObject(static_cast<::MonoBehaviour*>(object)->GetInstance())))
            if (each->GetTower().GetObject() == restored.GetObject())
                ++watching;
    EXPECT_EQ(watching, 1);
}
} // namespace GameTests
