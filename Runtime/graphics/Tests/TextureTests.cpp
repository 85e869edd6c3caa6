/*
 * Checks how textures turn their settings and the global graphics settings into device calls, with
 * a recording device in place of a real one. A test picks capabilities or a global mode, changes a
 * texture made by NewTexture, then reads back the last SetTextureParams call or the counters the
 * test texture keeps. Capabilities, anisotropy mode, mip limit and the texture ID registry are
 * shared between tests, and the fixture's TearDown resets them and destroys the textures. The last
 * test gets its texture from the screen manager instead, so it takes down the services and the
 * object itself.
 */
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/Texture2D.h"

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/LowerResBlitTexture.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/platform/ScreenManager.h"

VELTO_IMPLEMENT_OBJECT_CLASS(SizedTestTexture, "SizedTestTexture", "", 100027, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterSizedTestTexture(
    []
    {
        Texture::RegisterClass();
        SizedTestTexture::RegisterClass();
        Texture2D::RegisterClass();
        LowerResBlitTexture::RegisterClass();
    });

class TextureTest : public TextureDeviceFixture
{
protected:
    // (wrap, aniso) of the last SetTextureParams call.
    std::pair<int, int> SentWrapAndAniso() const
    {
        const std::vector<std::string> args = LastCallOf(RecordingGfxDevice::kSlot_SetTextureParams);
        // LastCallOf gives an empty vector when nothing was recorded. No test here expects -100,
        // so a missing call shows up as a failed comparison and not as a read past the end.
        if (args.size() < 5)
            return {-100, -100};
        return {std::stoi(args[3]), std::stoi(args[4])};
    }
};

TEST_F(TextureTest, NonPowerOfTwoTwoDimensionalTexturesAreSampledClampedWithoutLimitedSupport)
{
    // 6 x 6 is not a power of two, so with support level 1 the device is sent wrap 1 although the
    // texture asks for 0. The override touches only what is sent: m_WrapMode must still read 0
    // afterwards, or the request would be lost.
    GetGraphicsCaps().npotTextureSupport = 1;
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    texture->m_Width = texture->m_Height = 6;
    texture->ApplySettings();
    EXPECT_EQ(SentWrapAndAniso().first, 1);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);

    // The same 6 x 6 size as a cube keeps its own wrap mode, because the clamp applies to 2D
    // textures only.
    texture->m_Dimension = kTexDimCube;
    texture->ApplySettings();
    EXPECT_EQ(SentWrapAndAniso().first, 0);

    GetGraphicsCaps().npotTextureSupport = 2;
    texture->m_Dimension = kTexDim2D;
    texture->ApplySettings();
    EXPECT_EQ(SentWrapAndAniso().first, 0);
}

struct AnisoCase
{
    // Doubles as the suffix of the generated test name, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    int32_t mode;
    int32_t filter;
    int32_t aniso;
    int32_t sent;
};
// Mode 2 lifts a level to at least 9 and caps it at 16: 1 becomes 9, 12 stays, 40 becomes 16.
// Level 0 and filter 0 opt out and send 1 even in that mode. Mode 1 only caps, so 8 stays and 20
// becomes 16, while mode 0 sends 1.
const AnisoCase kAnisoCases[] = {
    {"ForcedRaisesLowLevels", 2, 1, 1, 9},  {"ForcedKeepsLevelsInRange", 2, 1, 12, 12},
    {"ForcedCapsHighLevels", 2, 1, 40, 16}, {"PointFilteringIsNeverAnisotropic", 2, 0, 12, 1},
    {"ZeroLevelMeansNone", 2, 1, 0, 1},     {"OffSendsOne", 0, 1, 8, 1},
    {"PerTextureKeepsLevel", 1, 2, 8, 8},   {"PerTextureCapsAtSixteen", 1, 2, 20, 16},
};
class TextureAnisoTest : public TextureTest, public testing::WithParamInterface<AnisoCase>
{
};
TEST_P(TextureAnisoTest, SendsTheLimitedLevel)
{
    const AnisoCase& c = GetParam();
    SetAnisotropicFilteringMode(c.mode);
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    // Writing through GetSettings sends nothing by itself; the ApplySettings call below produces
    // the recorded level.
    texture->GetSettings().m_FilterMode = c.filter;
    texture->GetSettings().m_Aniso = c.aniso;
    texture->ApplySettings();
    EXPECT_EQ(SentWrapAndAniso().second, c.sent);
}
INSTANTIATE_TEST_SUITE_P(Graphics, TextureAnisoTest, testing::ValuesIn(kAnisoCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(TextureTest, ChangingTheAnisotropyModeReappliesEveryTexture)
{
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    texture->GetSettings().m_Aniso = 4;
    // Clearing here means the call found next can only come from the mode change, which reapplies
    // the texture unasked and raises its level from 4 to 9.
    m_Device.ClearCalls();
    SetAnisotropicFilteringMode(2);
    EXPECT_EQ(SentWrapAndAniso().second, 9);
    int32_t minimum = 0, maximum = 0;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    m_Device.ClearCalls();
    // Setting the mode that is already active must not touch the textures again.
    SetAnisotropicFilteringMode(2);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetTextureParams), 0u);
}

TEST_F(TextureTest, OutOfRangeAnisoLimitsAreLoggedAndKept)
{
    ScopedLogCapture log;
    // Both limits are out of range by one. Each is reported, the minimum first, yet stored as
    // given and not clamped.
    SetAnisoLimits(0, 17);
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "gUserMinAniso < 1");
    EXPECT_EQ(log.Errors()[1], "gUserMaxAniso > 16");
    int32_t minimum = -1, maximum = -1;
    GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
}

TEST_F(TextureTest, SettersCallTheDeviceOnlyOnChange)
{
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    m_Device.ClearCalls();
    // These three values equal what Reset left in the texture, so the setters return without a
    // device call. The two changes further down give exactly one call each.
    texture->SetFilterMode(1);
    texture->SetWrapMode(0);
    texture->SetAnisoLevel(1);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetTextureParams), 0u);
    texture->SetFilterMode(2);
    texture->SetWrapMode(1);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetTextureParams), 2u);
}

TEST_F(TextureTest, ConsistencyClampsFilterAndWrap)
{
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    texture->GetSettings().m_Aniso = 99;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    // The level is not clamped here, unlike filter and wrap; it is limited only when the settings
    // are sent.
    EXPECT_EQ(texture->GetSettings().m_Aniso, 99);
}

TEST_F(TextureTest, IdentifiersAreDistinctAndTheRegistryKeepsTheFirstWriter)
{
    SizedTestTexture* first = NewTexture<SizedTestTexture>();
    SizedTestTexture* second = NewTexture<SizedTestTexture>();
    EXPECT_GT(first->GetTextureID(), 10);
    EXPECT_EQ(second->GetTextureID(), first->GetTextureID() + 1);
    TextureIDRegistry::Register(first->GetTextureID(), first);
    // A second registration under a taken ID is ignored, so the lookup still answers the first
    // texture.
    TextureIDRegistry::Register(first->GetTextureID(), second);
    EXPECT_EQ(FindTextureByID(first->GetTextureID()), first);
    // Copied before the cleanup, which sets the texture's own ID to 0 and would leave nothing to
    // look up.
    const TextureID id = first->GetTextureID();
    first->CleanupBeforeDestroy();
    EXPECT_EQ(first->GetTextureID(), 0);
    EXPECT_EQ(FindTextureByID(id), nullptr);
}

TEST_F(TextureTest, MipLimitReloadsReloadableTexturesOnlyOnChange)
{
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    // SetUp already set the limit to 0, so this is no change and nothing reloads. Going to 2
    // unloads and uploads the texture once each.
    SetTextureMipLimit(0, true);
    EXPECT_EQ(texture->m_Uploads, 0);
    SetTextureMipLimit(2, true);
    EXPECT_EQ(GetTextureMipLimit(), 2);
    EXPECT_EQ(texture->m_Unloads, 1);
    EXPECT_EQ(texture->m_Uploads, 1);
}

TEST_F(TextureTest, FloatFormatsFallBackToPointFilteringWithoutDeviceSupport)
{
    GLTextureSettings settings;
    GetGraphicsCaps().halfFloatFilteringSupported = false;
    ClampFilterForTextureFormat(settings, 17);
    EXPECT_EQ(settings.m_FilterMode, 0);
    // Back to 1, since the call before lowered it to 0. Half float filtering is still off here,
    // which shows that format 20 depends on the other capability alone.
    settings.m_FilterMode = 1;
    ClampFilterForTextureFormat(settings, 20);
    EXPECT_EQ(settings.m_FilterMode, 1);
    GetGraphicsCaps().floatFilteringSupported = false;
    ClampFilterForTextureFormat(settings, 20);
    EXPECT_EQ(settings.m_FilterMode, 0);
    settings.m_FilterMode = 1;
    // With both capabilities off, a format that is not a float one keeps its filter.
    ClampFilterForTextureFormat(settings, 4);
    EXPECT_EQ(settings.m_FilterMode, 1);
}

TEST_F(TextureTest, FinishingWithoutARequestLogsAndStillCountsAsHandled)
{
    SizedTestTexture* texture = NewTexture<SizedTestTexture>();
    // No stream path means there is nothing to finish, hence false. Once a path is set the answer
    // is true even though no upload was requested: the error is logged and the texture is still
    // registered under its ID.
    EXPECT_FALSE(texture->FinishStreamedUpload());
    texture->GetStreamData().path = "archive:/t.resS";
    ScopedLogCapture log;
    EXPECT_TRUE(texture->FinishStreamedUpload());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "No texture data available. Please mark the texture readable or don't instantiate it.");
    EXPECT_EQ(FindTextureByID(texture->GetTextureID()), texture);
}
} // namespace

// The screen manager's blit texture, made through the textures module: one
// registered object of the class list's ID, hidden (flags 61), 2D, that
// never talks to the device; asking again answers the same object.
TEST_F(TextureTest, TheScreenManagersLowerResolutionBlitTextureIsMadeOnceByTheTexturesModule)
{
    // Read before the manager is created, so that the test releases it only if none existed
    // beforehand.
    const bool ownsScreen = ScreenManagerInstance() == nullptr;
    CreateScreenManager();
    RegisterGraphicsServices();

    Object* made = ScreenManagerInstance()->GetLowerResBlitTexture();
    ASSERT_NE(made, nullptr);
    auto* texture = dynamic_cast<LowerResBlitTexture*>(made);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetClassID(), 1480428607);
    EXPECT_STREQ(texture->GetClassName(), "[UNREGISTERED]");
    EXPECT_EQ(FindClassByID(1480428607), LowerResBlitTexture::GetClassInfoStatic());
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(FindInstanceIDInMemory(texture->GetInstanceID()), texture);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    // Counted and not cleared, so the check covers just the two calls that follow.
    const size_t callsBefore = m_Device.Calls().size();
    texture->ApplySettings();
    texture->UploadToGfxDevice();
    EXPECT_EQ(m_Device.Calls().size(), callsBefore);
    EXPECT_EQ(ScreenManagerInstance()->GetLowerResBlitTexture(), made);

    UnregisterGraphicsServices();
    // The object did not come from NewTexture, so it is not in m_Objects and TearDown would not
    // destroy it.
    DestroyObject(made);
    if (ownsScreen)
        ReleaseScreenManager();
}
