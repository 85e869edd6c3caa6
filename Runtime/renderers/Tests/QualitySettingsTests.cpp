/*
 * Checks how the list of quality levels is built, clamped, selected, applied and loaded. Selecting
 * a level pushes its values into global state for texture filtering, mip limit, level of detail
 * and screen requests, so the fixture saves the screen state and sets several of these globals
 * again afterwards. The serialization tests write the settings, or hand-built older layouts
 * described by a type tree, and read them back into new objects. Objects created inside a test are
 * destroyed there, while m_Settings belongs to the fixture.
 */
#include <gtest/gtest.h>

#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"

// A level as the oldest data stored it: two of the fields.
struct QualityTestOldLevel
{
    // The values that an old level stores unless a test changes them. Finding 7 in a loaded level
    // shows that it came from the data.
    int32_t pixelLightCount = 7;
    int32_t shadowProjection = 1;
};
// Gives the struct the type name of a real level, so the tree built from it looks like stored
// level data.
VELTO_STRUCT_SERIALIZE_TRAITS(QualityTestOldLevel, "QualitySetting")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, QualityTestOldLevel& value)
{
    // The level carries the current level version. What is old in these tests is the version of
    // the surrounding settings, so only that upgrade comes into play.
    TransferSetVersion(transfer, QualitySetting::kVersion);
    TransferField(transfer, "pixelLightCount", value.pixelLightCount);
    TransferField(transfer, "shadowProjection", value.shadowProjection);
}

namespace
{
// Whether applying a level asked the screen for its resolution again (the
// request is then the current size); clears the request.
bool ResolutionReapplied()
{
    IPhoneScreenState& screen = GetScreenState();
    // A cleared request is 0 by 0 and the fixture's screen is 300 by 300, so the two match only
    // after a new request. With a screen size of zero this would always report true.
    const bool reapplied = screen.requestedWidth == screen.width && screen.requestedHeight == screen.height;
    screen.requestedWidth = 0;
    screen.requestedHeight = 0;
    return reapplied;
}

// Gives each test settings fresh from Reset, a screen of known size and empty preferences.
class QualitySettingsTest : public RenderersFixture
{
protected:
    void SetUp() override
    {
        RenderersFixture::SetUp();
        // The screen state is global, so a copy is kept and written back in TearDown.
        m_SavedScreen = GetScreenState();
        GetScreenState().width = 300;
        GetScreenState().height = 300;
        GetScreenState().requestedWidth = 0;
        GetScreenState().requestedHeight = 0;
        // A stored quality preference overrides the current level on loading, so leftovers from
        // earlier runs have to go first.
        PlayerPrefs::DeleteAll();
        m_Settings = NewTestObject<QualitySettings>();
        m_Settings->Reset();
    }
    void TearDown() override
    {
        DestroyObject(m_Settings);
        GetScreenState() = m_SavedScreen;
        // Applying a level changes these two globals, and here they are set to fixed values for
        // the tests that follow.
        SetAnisotropicFilteringMode(1, true);
        SetTextureMipLimit(0, false);
        PlayerPrefs::DeleteAll();
        RenderersFixture::TearDown();
    }
    QualitySettings* m_Settings = nullptr;
    IPhoneScreenState m_SavedScreen;
};

TEST_F(QualitySettingsTest, ResetBuildsTheSixLevels)
{
    ASSERT_EQ(6u, m_Settings->m_QualitySettings.size());
    // The last of the six levels is the current one, so the getters that follow read level 5.
    EXPECT_EQ(5, m_Settings->m_CurrentQuality);
    const QualitySetting& fantastic = m_Settings->GetCurrentLevel();
    EXPECT_EQ("Fantastic", std::string(fantastic.name.c_str()));
    EXPECT_EQ(0.33333334f, fantastic.shadowCascade2Split);
    EXPECT_EQ(0.46666667f, fantastic.shadowCascade4Split.z);
    EXPECT_EQ(4, fantastic.shadowCascades);
    EXPECT_EQ(4096, fantastic.particleRaycastBudget);
    EXPECT_EQ(1, m_Settings->m_QualitySettings[0].textureQuality);
    EXPECT_EQ("Good", std::string(m_Settings->m_QualitySettings[3].name.c_str()));
    // The setter clamps by itself: -5 is stored as 0 without a call to CheckConsistency.
    m_Settings->SetShadowDistance(-5);
    EXPECT_EQ(0.0f, m_Settings->GetShadowDistance());
}

TEST_F(QualitySettingsTest, ConsistencyClampsEveryField)
{
    // A reference into the list, so it shows the clamped values directly. It is not used again
    // once the list has been cleared.
    QualitySetting& level = m_Settings->m_QualitySettings[0];
    level.shadowCascades = 3;
    level.antiAliasing = 6;
    level.lodBias = 0.0f;
    level.blendWeights = 9;
    level.maximumLODLevel = -2;
    m_Settings->m_CurrentQuality = 40;
    m_Settings->CheckConsistency();
    // Values between the supported steps go down to the next one: 3 cascades become 2, and 6
    // samples become 4. The others stop at the nearest limit, such as a bias of 0 rising to 0.01
    // and level index 40 falling to 5.
    EXPECT_EQ(2, level.shadowCascades);
    EXPECT_EQ(4, level.antiAliasing);
    EXPECT_EQ(0.01f, level.lodBias);
    EXPECT_EQ(4, level.blendWeights);
    EXPECT_EQ(0, level.maximumLODLevel);
    EXPECT_EQ(5, m_Settings->m_CurrentQuality);

    // An empty list would leave no current level to read, so the check puts in one level named
    // "Good" and sets the index to 0.
    m_Settings->m_QualitySettings.clear();
    m_Settings->CheckConsistency();
    ASSERT_EQ(1u, m_Settings->m_QualitySettings.size());
    EXPECT_EQ("Good", std::string(m_Settings->m_QualitySettings[0].name.c_str()));
    EXPECT_EQ(0, m_Settings->m_CurrentQuality);
}

TEST_F(QualitySettingsTest, PreferenceOverridesTheLevelWithinRange)
{
    // Each pair is the stored preference and the expected level. With six levels, 99 is limited to
    // 5 and -3 to 0, while 2 is taken as it is.
    for (const auto& [preference, expected] : {std::pair{99, 5}, std::pair{-3, 0}, std::pair{2, 2}})
    {
        PlayerPrefs::SetInt("VeltoGraphicsQuality", preference);
        m_Settings->OnLoaded(0);
        EXPECT_EQ(expected, m_Settings->m_CurrentQuality) << preference;
    }
}

TEST_F(QualitySettingsTest, ApplyingPushesTexturesLodAndScreen)
{
    // A lower bound for the level of detail: the applied maximum is 2 although level 0 itself asks
    // for less.
    m_Settings->m_StrippedMaximumLODLevel = 2;
    // Starts from level 5, which Reset selected. The second argument permits the expensive
    // changes, among them the screen request.
    m_Settings->SetCurrentIndex(0, true);
    EXPECT_EQ(0, GetAnisotropicFilteringMode());
    EXPECT_EQ(1, GetTextureMipLimit());
    EXPECT_EQ(0.3f, GetLODGlobalSettings().lodBias);
    EXPECT_EQ(2, GetLODGlobalSettings().maximumLODLevel) << "stripped levels are never selected";
    EXPECT_TRUE(ResolutionReapplied()) << "Fantastic to Fastest changes anti-aliasing and v-sync";

    // Levels differing only in texture quality leave the screen alone.
    m_Settings->m_QualitySettings[1] = m_Settings->m_QualitySettings[0];
    // The level above it was just copied from level 0, so texture quality is now the only
    // difference between the two.
    m_Settings->m_QualitySettings[1].textureQuality = 3;
    m_Settings->SetCurrentIndex(1, true);
    EXPECT_EQ(3, GetTextureMipLimit());
    EXPECT_FALSE(ResolutionReapplied());
    // Edits the level that is current at this point. The switch to level 0 that follows then sees
    // a different anti-aliasing value.
    m_Settings->m_QualitySettings[1].antiAliasing = 2;
    m_Settings->SetCurrentIndex(0, true);
    EXPECT_TRUE(ResolutionReapplied()) << "an anti-aliasing change re-applies the resolution";
    // Anti-aliasing still differs between the two levels, so the missing request is due to the
    // flag alone.
    m_Settings->SetCurrentIndex(1, false);
    EXPECT_FALSE(ResolutionReapplied()) << "never without the expensive flag";
}

// The texture uploads take their two limits from the current level of the
// manager in the table; without one the built-in 2 ms and 4 MB hold.
TEST_F(QualitySettingsTest, UploadLimitsFollowTheCurrentLevel)
{
    GameManager* previous = GetManagerFromTable(kQualitySettingsSlot);
    // Empties the slot to reach the built-in limits, after keeping its content for later.
    SetManagerInTable(kQualitySettingsSlot, nullptr);
    int32_t timeSlice = 0;
    int32_t bufferSize = 0;
    GetAsyncUploadQualityLimits(timeSlice, bufferSize);
    EXPECT_EQ(timeSlice, 2);
    EXPECT_EQ(bufferSize, 4);
    // Set on level 1 rather than on the default level 5, so the result also shows that the current
    // index is followed.
    m_Settings->m_QualitySettings[1].asyncUploadTimeSlice = 7;
    m_Settings->m_QualitySettings[1].asyncUploadBufferSize = 16;
    m_Settings->m_CurrentQuality = 1;
    SetManagerInTable(kQualitySettingsSlot, m_Settings);
    GetAsyncUploadQualityLimits(timeSlice, bufferSize);
    // Restores the slot before the checks and before TearDown, so the table does not keep a
    // pointer to settings that are about to be destroyed.
    SetManagerInTable(kQualitySettingsSlot, previous);
    EXPECT_EQ(timeSlice, 7);
    EXPECT_EQ(bufferSize, 16);
}

TEST_F(QualitySettingsTest, StoredFormRoundTripsAndOldVersionsUpgrade)
{
    // Each value changed here differs from what Reset gives, so a reader that fell back to
    // defaults would fail.
    m_Settings->m_CurrentQuality = 2;
    m_Settings->m_StrippedMaximumLODLevel = 1;
    m_Settings->m_QualitySettings[4].name = "Mine";
    m_Settings->m_QualitySettings[4].vSyncCount = 2;
    m_Settings->m_QualitySettings[4].billboardsFaceCameraPosition = false;
    // Describes the layout of the bytes. The swapped test uses it to find the fields to reverse,
    // and the tolerant read uses it to match fields by name.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, m_Settings, sizeof(QualitySettings));
    m_Settings->Transfer(builder);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { m_Settings->Transfer(t); });

    // The same checks for all three readers. The last two values were not edited and show that the
    // rest of level 4 was carried along.
    auto expect = [&](QualitySettings& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_EQ(2, read.m_CurrentQuality);
        EXPECT_EQ(1, read.m_StrippedMaximumLODLevel);
        ASSERT_EQ(6u, read.m_QualitySettings.size());
        EXPECT_EQ("Mine", std::string(read.m_QualitySettings[4].name.c_str()));
        EXPECT_EQ(2, read.m_QualitySettings[4].vSyncCount);
        EXPECT_FALSE(read.m_QualitySettings[4].billboardsFaceCameraPosition);
        EXPECT_EQ(1.5f, read.m_QualitySettings[4].lodBias);
        EXPECT_EQ(1024, read.m_QualitySettings[4].particleRaycastBudget);
    };
    auto* direct = NewTestObject<QualitySettings>();
    // Starts with no levels, so the six expected ones have to come from the bytes.
    direct->m_QualitySettings.clear();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    expect(*direct, "direct");
    auto* swapped = NewTestObject<QualitySettings>();
    // The bytes are reversed field by field with the help of the tree, and the reader turns them
    // back, as for data from a platform of the other byte order.
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    expect(*swapped, "swapped");
    auto* tolerant = NewTestObject<QualitySettings>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    expect(*tolerant, "tolerant");

    // Version-4 data of six levels: built-in names, current level from the
    // mobile default.
    TypeTree old;
    // The two indices differ on purpose: the upgrade has to end at the mobile value 1, not at the
    // stored current level 4.
    int32_t current = 4;
    int32_t mobile = 1;
    {
        TypeTreeBuilder oldBuilder(old, kTransferNoOptions, nullptr, 0);
        oldBuilder.BeginField("Base", "QualitySettings", nullptr, 0);
        oldBuilder.SetFieldVersion(4);
        TransferField(oldBuilder, "m_CurrentQuality", current);
        // These levels still contain the name "Mine" at index 4. The upgraded object shows
        // "Beautiful" there, so for this version the built-in name replaces the stored one.
        TransferField(oldBuilder, "m_QualitySettings", m_Settings->m_QualitySettings);
        TransferField(oldBuilder, "m_DefaultMobileQuality", mobile);
        oldBuilder.EndField();
    }
    // The bytes have no names of their own, so the fields must be written in the same order as in
    // the tree.
    const ByteArray oldBytes = WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "m_CurrentQuality", current);
            TransferField(t, "m_QualitySettings", m_Settings->m_QualitySettings);
            TransferField(t, "m_DefaultMobileQuality", mobile);
        });
    auto* upgraded = NewTestObject<QualitySettings>();
    EXPECT_TRUE(ReadTolerantWith(old.Root(), oldBytes, [&](TolerantBinaryRead& t) { upgraded->Transfer(t); }));
    EXPECT_EQ("Beautiful", std::string(upgraded->m_QualitySettings[4].name.c_str()));
    EXPECT_EQ(1, upgraded->m_CurrentQuality);
    for (QualitySettings* q : {direct, swapped, tolerant, upgraded})
        DestroyObject(q);
}

// Versions 3 and below kept six named level fields: each level starts from its
// built-in one and takes what was stored; version 2 and below also drop the
// shadow projection.
TEST_F(QualitySettingsTest, NamedLevelFieldsOfVersionThreeAndBelowBecomeTheList)
{
    // The position in this array is the level's index in the resulting list, so "Good" becomes
    // level 3.
    const char* const names[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    for (int16_t version : {3, 2})
    {
        SCOPED_TRACE(version);
        QualityTestOldLevel levels[6];
        // Only "Good" gets 9 lights while the others keep 7, which shows that each named field
        // reaches its own level.
        levels[3].pixelLightCount = 9;
        int32_t current = 0;
        TypeTree old;
        {
            TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
            builder.BeginField("Base", "QualitySettings", nullptr, 0);
            // The version on the root field selects the upgrade path; the fields are the same for
            // both versions.
            builder.SetFieldVersion(version);
            TransferField(builder, "m_CurrentQuality", current);
            for (int i = 0; i < 6; ++i)
                TransferField(builder, names[i], levels[i]);
            builder.EndField();
        }
        const ByteArray bytes = WriteWith(
            [&](DirectBinaryWrite& t)
            {
                TransferField(t, "m_CurrentQuality", current);
                for (int i = 0; i < 6; ++i)
                    TransferField(t, names[i], levels[i]);
            });
        auto* read = NewTestObject<QualitySettings>();
        read->m_QualitySettings.clear();
        EXPECT_TRUE(ReadTolerantWith(old.Root(), bytes, [&](TolerantBinaryRead& t) { read->Transfer(t); }));
        ASSERT_EQ(read->m_QualitySettings.size(), 6u);
        const QualitySetting& good = read->m_QualitySettings[3];
        EXPECT_EQ(std::string(good.name.c_str()), "Good");
        EXPECT_EQ(good.pixelLightCount, 9);
        EXPECT_EQ(read->m_QualitySettings[0].pixelLightCount, 7);
        EXPECT_EQ(good.lodBias, MakeBuiltinQualityLevel(3).lodBias) << "not stored: the built-in value";
        EXPECT_EQ(good.particleRaycastBudget, 256);
        // The stored value is 1 in both passes. Version 3 keeps it, whereas for version 2 it is
        // dropped and 0 remains.
        EXPECT_EQ(good.shadowProjection, version == 3 ? 1 : 0);
        // The stored index was 0 and the data has no mobile field, so the 2 does not come from the
        // bytes.
        EXPECT_EQ(read->m_CurrentQuality, 2) << "the mobile default";
        DestroyObject(read);
    }
}

TEST_F(QualitySettingsTest, DamagedLevelCountIsBoundedByTheBytesLeft)
{
    // The count follows the 4 bytes of m_CurrentQuality in little-endian order, so index 4 + 3 is
    // its highest byte. Setting it to 0x40 turns 6 into 0x40000006, over a billion levels, far
    // more than the remaining bytes can hold.
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { m_Settings->Transfer(t); });
    // After m_CurrentQuality: the level count.
    bytes[4 + 3] = 0x40;
    auto* read = NewTestObject<QualitySettings>();
    // The result is ignored because the read may well fail. What matters is that it ends without
    // building a huge list.
    ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); });
    read->CheckConsistency();
    // One level is allowed because CheckConsistency adds a level when the list is empty.
    EXPECT_LE(read->m_QualitySettings.size(), 1u);
    DestroyObject(read);
}
} // namespace
