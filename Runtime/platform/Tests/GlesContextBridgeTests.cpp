// The GLES context bridge's parts that need no GL: the frame statistics
// handed to the shell, the blit-resource release, and a shell without a
// context. The context binding itself is tested with the GLES device on Mesa.
#include "Runtime/platform/GlesContextBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/math/Color.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
VeltoFrameStats g_PresentedStats;
int g_Presents = 0;
std::vector<uint32_t> g_DeletedBlitObjects;

// A device whose parts each test gives; the rest answer nothing.
class RecordingGfxDevice final : public IShellGraphicsDeviceService
{
public:
    void (*counters)(uint64_t*, int32_t, int32_t*, int32_t) = nullptr;
    bool (*createBlit)(GLESBlitResources&, int32_t, bool) = nullptr;
    void (*deleteBlit)(uint32_t, const uint32_t*, int32_t) = nullptr;
    bool CreateDevice(bool) override { return false; }
    void TearDownDevice() override {}
    void FinishRendering() override {}
    void RestartFrameTiming() override {}
    void FrameCounters(uint64_t* wide, int32_t wideCount, int32_t* narrow, int32_t narrowCount) override
    {
        if (counters != nullptr)
            counters(wide, wideCount, narrow, narrowCount);
    }
    bool CreateGlesBlitResources(GLESBlitResources& record, int32_t variant, bool linear) override
    {
        return createBlit != nullptr && createBlit(record, variant, linear);
    }
    void DeleteGlesBlitObjects(uint32_t program, const uint32_t* buffers, int32_t count) override
    {
        if (deleteBlit != nullptr)
            deleteBlit(program, buffers, count);
    }
};
int g_DisplaySetUps = 0;

class GlesContextBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellTables();
        ForgetGlesContexts();
        g_Presents = 0;
        g_DeletedBlitObjects.clear();
        g_DisplaySetUps = 0;
    }
    void TearDown() override
    {
        ResetShellTables();
        ForgetGlesContexts();
        GlesBlitResourcesRecord() = GLESBlitResources{};
    }
};
} // namespace

TEST_F(GlesContextBridgeTest, PresentHandsTheDeviceCountersToTheShellEachKindInOrder)
{
    RecordingGfxDevice device;
    device.counters = [](uint64_t* wide, int32_t wideCount, int32_t* narrow, int32_t narrowCount)
    {
        for (int32_t i = 0; i < wideCount; ++i)
            wide[i] = 100u + static_cast<uint64_t>(i);
        for (int32_t i = 0; i < narrowCount; ++i)
            narrow[i] = 10 + i;
    };
    auto scoped =
        std::make_unique<ScopedOwnerService<IShellGraphicsDeviceService>>(ShellGraphicsDeviceServiceSlot(), &device);
    ShellCallbacks shell;
    shell.notifyPresent = [](const VeltoFrameStats* stats)
    {
        g_PresentedStats = *stats;
        ++g_Presents;
    };
    SetShellCallbacks(shell);
    std::memset(&g_PresentedStats, 0xff, sizeof(g_PresentedStats));

    PresentGlesFrame();
    ASSERT_EQ(g_Presents, 1);
    const VeltoFrameStats& s = g_PresentedStats;
    // Nothing keeps the frame timing: its seven words and first 32-bit value are zero.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.timing[i], 0u) << i;
    EXPECT_EQ(s.a[0], 0);
    EXPECT_EQ(s.timing[7], 100u);
    EXPECT_EQ(s.timing[8], 101u);
    EXPECT_EQ(s.b, 102u);
    EXPECT_EQ(s.d, 103u);
    EXPECT_EQ(s.a[1], 10);
    EXPECT_EQ((std::vector<int32_t>(s.c, s.c + 3)), (std::vector<int32_t>{11, 12, 13}));
    EXPECT_EQ((std::vector<int32_t>(s.e, s.e + 8)), (std::vector<int32_t>{14, 15, 16, 17, 18, 19, 20, 21}));

    // Without a device the counters are zero, and the shell still presents.
    scoped.reset();
    ResetShellTables();
    SetShellCallbacks(shell);
    PresentGlesFrame();
    EXPECT_EQ(g_Presents, 2);
    EXPECT_EQ(g_PresentedStats.timing[7], 0u);
    EXPECT_EQ(g_PresentedStats.e[7], 0);
}

TEST_F(GlesContextBridgeTest, ReleaseDeletesTheBlitObjectsOnceAndEmptiesTheRecord)
{
    RecordingGfxDevice device;
    device.deleteBlit = [](uint32_t program, const uint32_t* buffers, int32_t count)
    {
        g_DeletedBlitObjects.push_back(program);
        g_DeletedBlitObjects.insert(g_DeletedBlitObjects.end(), buffers, buffers + count);
    };
    ScopedOwnerService<IShellGraphicsDeviceService> scoped(ShellGraphicsDeviceServiceSlot(), &device);
    GLESBlitResources& record = GlesBlitResourcesRecord();
    record.program = 7;
    record.vertexBuffer = 8;
    record.indexBuffer = 9;
    record.textureLocation = 2;
    ReleaseGlesBlitResources();
    EXPECT_EQ(g_DeletedBlitObjects, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(GlesBlitResourcesRecord().program, 0u);
    EXPECT_EQ(GlesBlitResourcesRecord().textureLocation, -1);
    ReleaseGlesBlitResources();
    EXPECT_EQ(g_DeletedBlitObjects.size(), 3u);
}

TEST_F(GlesContextBridgeTest, AShellWithoutAContextGivesNoMainContextAndNothingToMakeCurrent)
{
    ShellCallbacks shell;
    shell.selectedGLESContext = [] { return static_cast<kit::GLContext*>(nullptr); };
    shell.initMainDisplayRendering = [] { ++g_DisplaySetUps; };
    SetShellCallbacks(shell);
    EXPECT_FALSE(CreateMainGlesContext());
    EXPECT_EQ(MainGlesContext(), nullptr);
    // The display is not set up for a context that does not exist.
    EXPECT_EQ(g_DisplaySetUps, 0);
    EXPECT_FALSE(MakeGlesContextCurrent());

    bool lost = true;
    EXPECT_TRUE(ResetGlesDevice(lost));
    EXPECT_FALSE(lost);
    EXPECT_TRUE(IsGlesContextValid());
}

TEST_F(GlesContextBridgeTest, BlitResourcesAreBuiltOnFirstUseWithTheColourSpacesFlag)
{
    struct Case
    {
        ActiveColorSpaceReader reader;
        bool linear;
    };
    const Case cases[] = {{nullptr, false}, {[] { return 0; }, false}, {[] { return 1; }, true}};
    static std::vector<std::pair<int32_t, bool>> creations;
    RecordingGfxDevice device;
    device.createBlit = [](GLESBlitResources& record, int32_t variant, bool linear)
    {
        creations.emplace_back(variant, linear);
        record.program = 11;
        return true;
    };
    ScopedOwnerService<IShellGraphicsDeviceService> scoped(ShellGraphicsDeviceServiceSlot(), &device);
    for (const Case& each : cases)
    {
        creations.clear();
        GlesBlitResourcesRecord() = GLESBlitResources{};
        SetActiveColorSpaceReader(each.reader);
        EXPECT_EQ(GetGlesBlitResources().program, 11u);
        EXPECT_EQ(GetGlesBlitResources().program, 11u);
        EXPECT_EQ(creations, (std::vector<std::pair<int32_t, bool>>{{0, each.linear}}));
    }
    SetActiveColorSpaceReader(nullptr);
}
