// The alpha blinker's cycle on a mesh object's material and the legacy-device
// hider on each device generation.
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Flow/AlphaBlinker.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::AlphaBlinker;

// The shell's device-model table, answering the generation a case sets.
class BlinkerTestGeneration final : public IDeviceGenerationService
{
public:
    int32_t generation = 0;
    int32_t DeviceGeneration() override { return generation; }
};

class HelperBlinkerTest : public MeshEffectsFixture
{
protected:
    void SetUp() override
    {
        MeshEffectsFixture::SetUp();
        SetFrameDelta(0.1f);
    }
    Ref<AlphaBlinker> MakeBlinker(bool startVisible)
    {
        m_Object = MakeMeshObject("Blink");
        Ref<AlphaBlinker> blinker = Add<AlphaBlinker>(m_Object);
        blinker->startVisible = startVisible;
        Activate(m_Object);
        return blinker;
    }
    // One frame: Update runs only while the component is on.
    static void Frame(Ref<AlphaBlinker> blinker)
    {
        if (blinker->get_enabled())
            blinker->Update();
    }
    float Alpha() const { return MaterialColour(m_Object).a; }

    GameObject* m_Object = nullptr;
};

TEST_F(HelperBlinkerTest, ACycleFadesInHoldsAndFadesOutAndAnOverlongFrameEndsTheFadeAtOnce)
{
    Ref<AlphaBlinker> blinker = MakeBlinker(true);
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingIn);
    EXPECT_TRUE(RendererOf(m_Object)->GetEnabled());
    EXPECT_EQ(Alpha(), 0.0f);
    Frame(blinker);
    EXPECT_NEAR(Alpha(), 0.2f, 1e-5f);

    // 0.6 s in a 0.5 s fade-in: alpha 1, holding, the excess dropped.
    SetFrameDelta(0.6f);
    Frame(blinker);
    EXPECT_EQ(blinker->state, AlphaBlinker::kHolding);
    EXPECT_EQ(Alpha(), 1.0f);
    EXPECT_EQ(blinker->timer, 0.0f);

    SetFrameDelta(0.5f);
    Frame(blinker);
    EXPECT_EQ(blinker->state, AlphaBlinker::kHolding);
    Frame(blinker); // the hold ends at exactly 1 s
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingOut);
    SetFrameDelta(0.25f);
    Frame(blinker);
    EXPECT_NEAR(Alpha(), 0.5f, 1e-5f);
    Frame(blinker);
    EXPECT_EQ(Alpha(), 0.0f);
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingOut);
    Frame(blinker);
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingIn);
    EXPECT_EQ(Alpha(), 0.0f);

    // Show while blinking changes nothing; Restart starts the fade-in over.
    Frame(blinker);
    blinker->Show();
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingIn);
    EXPECT_NEAR(blinker->timer, 0.25f, 1e-6f);
    blinker->Restart();
    EXPECT_EQ(blinker->timer, 0.0f);
    EXPECT_EQ(Alpha(), 0.0f);
}

TEST_F(HelperBlinkerTest, AHiddenBlinkerStaysInvisibleUntilShow)
{
    Ref<AlphaBlinker> blinker = MakeBlinker(false);
    EXPECT_EQ(blinker->state, AlphaBlinker::kIdle);
    EXPECT_FALSE(blinker->get_enabled());
    EXPECT_FALSE(RendererOf(m_Object)->GetEnabled());
    blinker->Restart(); // restarting a hidden one keeps it idle
    Frame(blinker);
    EXPECT_EQ(blinker->state, AlphaBlinker::kIdle);
    EXPECT_EQ(Alpha(), 0.0f);

    blinker->Show();
    EXPECT_EQ(blinker->state, AlphaBlinker::kFadingIn);
    EXPECT_TRUE(blinker->get_enabled());
    EXPECT_TRUE(RendererOf(m_Object)->GetEnabled());
    Frame(blinker);
    EXPECT_NEAR(Alpha(), 0.2f, 1e-5f);
}

TEST_F(HelperBlinkerTest, TheHiderSwitchesItsObjectOffOnGenerationsOneTwoAndFour)
{
    BlinkerTestGeneration device;
    ScopedOwnerService<IDeviceGenerationService> installed(DeviceGenerationServiceSlot(), &device);
    const struct
    {
        int32_t generation;
        bool active;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {5, true}};
    for (const auto& c : cases)
    {
        device.generation = c.generation;
        GameObject* object = MakeObject("Costly");
        Add<tovanix::LegacyDeviceHider>(object);
        RunScriptTestFrame();
        EXPECT_EQ(object->IsSelfActive(), c.active) << c.generation;
    }
}
} // namespace
} // namespace GameTests
