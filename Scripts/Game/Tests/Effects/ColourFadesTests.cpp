/*
 * Drives the renderer and quad faders by hand, one Update per simulated frame of 0.05 s, and
 * checks the alpha they write, the state they pass through and whether they end up enabled.
 * Elapsed time is counted in frames, so a 0.25 s fade is expected to take about five or six of
 * them. Renderer fades are read back from the object's material and quad fades from the quad's
 * colours. A listener component beside each single-quad fader counts its finished messages, and
 * the fixture's shared members point at the last such fader built.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::FastGUITextureC;
using tovanix::QuadFade;
using tovanix::RendererFade;

// Counts the quad faders' finished messages on its object.
class FadeListener : public VeltoEngine::MonoBehaviour
{
public:
    int32_t fadedIn = 0;
    int32_t fadedOut = 0;
    void OnFadeInFinished() { ++fadedIn; }
    void OnFadeOutFinished() { ++fadedOut; }
};

// The bool exists to run the registration during static initialisation, before a test body asks
// for the class.
const bool s_FadeTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<FadeListener>("GameTests", "FadeListener",
                                [](ambrel::ClassBuilder<FadeListener>& c)
                                {
                                    c.Parent<VeltoEngine::MonoBehaviour>()
                                        .Method<&FadeListener::OnFadeInFinished>("OnFadeInFinished")
                                        .Method<&FadeListener::OnFadeOutFinished>("OnFadeOutFinished");
                                });
    });

// Frames of 0.05 s; a component gets its Update only while enabled, as the
// engine delivers it.
class ColourFadesTest : public MeshEffectsFixture
{
protected:
    static constexpr float kFrame = 0.05f;

    void SetUp() override
    {
        // The base runs first so that kFrame is the frame length left in force when the test body
        // starts.
        MeshEffectsFixture::SetUp();
        SetFrameDelta(kFrame);
    }

    template <typename T>
    static void Frames(Ref<T> component, int32_t count)
    {
        // The checks are repeated on each pass because an Update may disable or destroy the
        // component; the remaining passes then do nothing.
        for (int32_t i = 0; i < count; ++i)
            if (VeltoEngine::Object::Exists(component) && component->get_enabled())
                component->Update();
    }
    // Runs frames until the state leaves `state`; the number run.
    template <typename T>
    static int32_t FramesWhileIn(Ref<T> component, int32_t state)
    {
        int32_t frames = 0;
        // The cap of 1000 turns a fader that is stuck, or disabled while still in the state, into
        // a failed count instead of an endless loop.
        while (component->state == state && frames < 1000)
        {
            Frames(component, 1);
            ++frames;
        }
        return frames;
    }

    // A quad fader on a built quad, with a listener beside it.
    template <typename T>
    Ref<T> MakeQuadFader(const char* name)
    {
        // The quad, its size and the listener are in place before the fader is added, and
        // activation comes last, so the fader starts with its neighbours present. A second call in
        // the same test redirects QuadAlpha and m_Listener to the new object.
        m_Object = MakeMeshObject(name);
        m_Quad = Add<FastGUITextureC>(m_Object);
        m_Quad->size = VeltoEngine::Vector2(1.0f, 1.0f);
        m_Listener = Add<FadeListener>(m_Object);
        Ref<T> fader = Add<T>(m_Object);
        Activate(m_Object);
        return fader;
    }
    float QuadAlpha() const { return Colours(m_Object)[0].a; }

    void TearDown() override
    {
        // These references are static and outlive the fixture, so they are dropped before the base
        // tears down the objects they point to.
        m_Quad = nullptr;
        m_Listener = nullptr;
        MeshEffectsFixture::TearDown();
    }

    GameObject* m_Object = nullptr;
    // Script references live where the collector scans: static data.
    static inline Ref<FastGUITextureC> m_Quad;
    static inline Ref<FadeListener> m_Listener;
};

TEST_F(ColourFadesTest, ShowForFadesInStaysAndFadesOutByItself)
{
    GameObject* object = MakeMeshObject("Shown");
    Ref<RendererFade> fade = Add<RendererFade>(object);
    // The target is assigned before activation, because the checks that follow expect activation
    // to have switched this renderer off.
    fade->targetRenderer =
        Ref<VeltoEngine::Renderer>(static_cast<VeltoEngine::Renderer*>(ScriptWrapperOf(RendererOf(object))));
    Activate(object);
    EXPECT_FALSE(RendererOf(object)->GetEnabled());
    EXPECT_FALSE(fade->get_enabled());

    fade->ShowFor(2.0f);
    EXPECT_TRUE(RendererOf(object)->GetEnabled());
    Frames(fade, 2);
    // Two frames are 0.1 s of the 0.25 s fade: 0.1 / 0.25 = 0.4.
    EXPECT_NEAR(MaterialColour(object).a, 0.4f, 1e-5f);
    // The two frames already run are added back so that the count covers the whole fade. The
    // tolerance of one frame absorbs rounding when 0.05 is summed up to the limit.
    const int32_t fadeIn = 2 + FramesWhileIn(fade, tovanix::kRendererFadeIn);
    EXPECT_NEAR(fadeIn, 6, 1) << "0.25 s in";
    EXPECT_EQ(MaterialColour(object).a, 1.0f);
    EXPECT_TRUE(fade->IsShown());
    const int32_t shown = FramesWhileIn(fade, tovanix::kRendererFadeShown);
    EXPECT_NEAR(shown, 40, 1) << "about 2 s shown";
    const int32_t fadeOut = FramesWhileIn(fade, tovanix::kRendererFadeOut);
    EXPECT_NEAR(fadeOut, 6, 1) << "0.25 s out";
    EXPECT_EQ(MaterialColour(object).a, 0.0f);
    EXPECT_FALSE(RendererOf(object)->GetEnabled());
    EXPECT_FALSE(fade->get_enabled());
    EXPECT_EQ(fade->autoHideTime, -1.0f);
}

// The two durations differ on purpose. After 0.1 s the fade-in is half done, while the same 0.1 s
// would be a quarter of the fade-out, so carrying elapsed time over unscaled would make the alpha
// jump on reversal.
TEST_F(ColourFadesTest, RendererFadeReversesFromTheAlphaReached)
{
    GameObject* object = MakeMeshObject("Reversed");
    Ref<RendererFade> fade = Add<RendererFade>(object);
    fade->targetRenderer =
        Ref<VeltoEngine::Renderer>(static_cast<VeltoEngine::Renderer*>(ScriptWrapperOf(RendererOf(object))));
    fade->fadeInTime = 0.2f;
    fade->fadeOutTime = 0.4f;
    Activate(object);
    fade->Show();
    Frames(fade, 2);
    EXPECT_NEAR(MaterialColour(object).a, 0.5f, 1e-5f);
    fade->Hide();
    EXPECT_EQ(fade->state, tovanix::kRendererFadeOut);
    Frames(fade, 1);
    EXPECT_NEAR(MaterialColour(object).a, 0.375f, 1e-5f) << "0.5 less one eighth of the fade-out";
    fade->Toggle();
    EXPECT_EQ(fade->state, tovanix::kRendererFadeIn);
    Frames(fade, 1);
    EXPECT_NEAR(MaterialColour(object).a, 0.625f, 1e-5f) << "0.375 plus a quarter of the fade-in";
}

TEST_F(ColourFadesTest, FadeInOnceReachesFullAlphaAndThenRemovesItself)
{
    GameObject* object = MakeMeshObject("Once");
    Ref<tovanix::FadeInOnce> fade = Add<tovanix::FadeInOnce>(object);
    Activate(object);
    fade->Play();
    EXPECT_EQ(MaterialColour(object).a, 0.0f);
    // Ten frames are 0.5 s and give half alpha, so the full fade takes 1 s. The next eleven reach
    // 1.05 s, one frame beyond the end, which leaves room for rounding.
    Frames(fade, 10);
    EXPECT_NEAR(MaterialColour(object).a, 0.5f, 1e-5f);
    Frames(fade, 11);
    EXPECT_EQ(MaterialColour(object).a, 1.0f);
    // Removal is checked after a complete script frame, not straight after the last Update. The
    // renderer must stay enabled, since just the fader goes away.
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(fade));
    EXPECT_TRUE(RendererOf(object)->GetEnabled());
}

TEST_F(ColourFadesTest, FlashTriggeredDuringTheHoldHoldsAnotherFullHoldTime)
{
    GameObject* object = MakeMeshObject("Flash");
    Ref<tovanix::ColorFlash> flash = Add<tovanix::ColorFlash>(object);
    Activate(object);
    flash->Trigger();
    FramesWhileIn(flash, tovanix::kRendererFadeIn);
    Frames(flash, 10);
    ASSERT_EQ(flash->state, tovanix::kRendererFadeShown);
    // Ten frames of the hold are already used. A trigger that was ignored here would leave about
    // 10 frames, whereas a restarted hold gives about 20, or 1 s.
    flash->Trigger();
    EXPECT_NEAR(FramesWhileIn(flash, tovanix::kRendererFadeShown), 20, 1);
    EXPECT_EQ(MaterialColour(object).a, 1.0f);
    FramesWhileIn(flash, tovanix::kRendererFadeOut);
    EXPECT_FALSE(RendererOf(object)->GetEnabled());
}

TEST_F(ColourFadesTest, FadeInAfterWaitsAtZeroThenFadesInAndReportsOnce)
{
    Ref<QuadFade> fade = MakeQuadFader<QuadFade>("Delayed");
    fade->FadeInAfter(1.0f);
    EXPECT_EQ(fade->state, tovanix::kQuadWaiting);
    EXPECT_EQ(QuadAlpha(), 0.0f);
    const int32_t waited = FramesWhileIn(fade, tovanix::kQuadWaiting);
    EXPECT_NEAR(waited, 20, 1) << "one second at alpha 0";
    // The frame that ends the wait must not already add alpha; the fade starts from zero on the
    // frame after it.
    EXPECT_EQ(QuadAlpha(), 0.0f);
    const int32_t fadeIn = FramesWhileIn(fade, tovanix::kQuadFadingIn);
    EXPECT_NEAR(fadeIn, 4, 1) << "0.2 s in";
    EXPECT_EQ(fade->state, tovanix::kQuadShown);
    EXPECT_EQ(QuadAlpha(), 1.0f);
    // Extra frames after the end would expose a finished message that is sent again on later
    // updates.
    Frames(fade, 5);
    EXPECT_EQ(m_Listener->fadedIn, 1);
    EXPECT_EQ(m_Listener->fadedOut, 0);
}

// With a 0.2 s fade each frame moves alpha by 0.25, so it runs 0.5, 0.25, 0. The fade-in was cut
// short and must not be reported as finished.
TEST_F(ColourFadesTest, HidingWhileFadingInReversesAndReportsOnlyAtZero)
{
    Ref<QuadFade> fade = MakeQuadFader<QuadFade>("Reversed");
    fade->SetVisible(true);
    Frames(fade, 2);
    EXPECT_NEAR(QuadAlpha(), 0.5f, 1e-5f);
    fade->SetVisible(false);
    Frames(fade, 1);
    EXPECT_NEAR(QuadAlpha(), 0.25f, 1e-5f);
    EXPECT_EQ(m_Listener->fadedOut, 0);
    Frames(fade, 1);
    EXPECT_TRUE(fade->IsHidden());
    EXPECT_EQ(QuadAlpha(), 0.0f);
    EXPECT_EQ(m_Listener->fadedOut, 1);
    EXPECT_EQ(m_Listener->fadedIn, 0);
    EXPECT_FALSE(fade->get_enabled()) << "hide mode 0 disables the fader";
}

TEST_F(ColourFadesTest, HideModeOneDeactivatesAndBeginFadeInReactivates)
{
    Ref<QuadFade> fade = MakeQuadFader<QuadFade>("Deactivated");
    // Set before any hiding, since the mode decides what happens once alpha reaches zero: here the
    // object is deactivated instead of the fader being disabled.
    fade->hideMode = tovanix::kQuadHideDeactivatesObject;
    fade->ShowNow();
    fade->BeginFadeOut();
    FramesWhileIn(fade, tovanix::kQuadFadingOut);
    EXPECT_FALSE(m_Object->IsSelfActive());
    fade->BeginFadeIn();
    EXPECT_TRUE(m_Object->IsSelfActive());
    EXPECT_EQ(QuadAlpha(), 0.0f);
    FramesWhileIn(fade, tovanix::kQuadFadingIn);
    EXPECT_EQ(QuadAlpha(), 1.0f);
    // An immediate hide follows the same hide mode, with no frame run in between.
    fade->HideNow();
    EXPECT_FALSE(m_Object->IsSelfActive());
}

TEST_F(ColourFadesTest, SetVisibleFalseAfterShowNowFadesOut)
{
    Ref<QuadFade> fade = MakeQuadFader<QuadFade>("ShownThenHidden");
    fade->ShowNow();
    EXPECT_FALSE(fade->get_enabled());
    fade->SetVisible(false);
    // ShowNow left the fader disabled, so SetVisible has to enable it again; otherwise Frames
    // would skip its updates and alpha would stay at 1.
    EXPECT_TRUE(fade->get_enabled());
    FramesWhileIn(fade, tovanix::kQuadFadingOut);
    EXPECT_TRUE(fade->IsHidden());
    EXPECT_EQ(QuadAlpha(), 0.0f);
    EXPECT_EQ(m_Listener->fadedOut, 1);
}

TEST_F(ColourFadesTest, VisibleFaderStartsShown)
{
    Ref<tovanix::QuadFadeVisible> fade = MakeQuadFader<tovanix::QuadFadeVisible>("Visible");
    EXPECT_EQ(fade->state, tovanix::kQuadShown);
    EXPECT_TRUE(fade->IsShowing());
    // Position is time into the fade, so a fader that starts shown must start at its full
    // duration. One frame of fading out then gives 1 - 0.05 / 0.2 = 0.75.
    EXPECT_FLOAT_EQ(fade->position, fade->duration);
    fade->SetVisible(false, true);
    EXPECT_FALSE(fade->IsShowing());
    Frames(fade, 1);
    EXPECT_NEAR(QuadAlpha(), 0.75f, 1e-5f) << "fading out from full";
}

TEST_F(ColourFadesTest, GroupFadeColoursTheChildsMaterialAndEveryQuad)
{
    GameObject* group = MakeMeshObject("Group");
    GameObject* child = MakeMeshObject(tovanix::QuadGroupFade::kChildName);
    // The child, which carries the name the fader defines, is parented before the group is
    // activated, so it is already there when the fader starts.
    child->GetTransform()->SetParent(group->GetTransform(), kTransformLocalPositionStays);
    Activate(child);
    GameObject* quadObjects[2] = {MakeMeshObject("QuadA"), MakeMeshObject("QuadB")};
    Ref<tovanix::QuadGroupFade> fade = Add<tovanix::QuadGroupFade>(group);
    fade->quads = Array<FastGUITextureC>::New(2);
    fade->color = VeltoEngine::Color(1.0f, 0.5f, 0.0f, 0.8f);
    for (int32_t i = 0; i < 2; ++i)
    {
        // The array is filled before the group is activated, so the fader does not start with
        // empty slots.
        fade->quads->begin()[i] = Add<FastGUITextureC>(quadObjects[i]);
        Activate(quadObjects[i]);
    }
    Activate(group);
    fade->SetVisible(true);
    Frames(fade, 2);
    // maxAlpha is the configured 0.8: half way is 0.4.
    EXPECT_NEAR(MaterialColour(child).a, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(MaterialColour(child).g, 0.5f);
    for (GameObject* quad : quadObjects)
    {
        // Alpha is read from the first colour and red from the fourth, so a fade that reached just
        // the first vertex would fail.
        EXPECT_NEAR(Colours(quad)[0].a, 0.4f, 1e-5f);
        EXPECT_FLOAT_EQ(Colours(quad)[3].r, 1.0f);
    }
    fade->ShowNow();
    EXPECT_EQ(MaterialColour(child).a, 1.0f) << "immediate operations write full alpha as 1";
}
} // namespace
} // namespace GameTests
