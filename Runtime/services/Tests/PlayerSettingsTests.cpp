// PlayerSettings: its stored form through every back end, the fix-ups of its
// consistency check and load, and the records inside it.
#include "Runtime/services/PlayerSettings.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/Tests/ObjectReadSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// Objects at namespace scope in one file are constructed from top to bottom, so Texture is
// registered ahead of Texture2D. The cursor test needs both, because it produces a real Texture2D.
const TestClassRegistration s_RegisterPlayerSettings(&PlayerSettings::RegisterClass);
const TestClassRegistration s_RegisterCursorTexture(&Texture::RegisterClass);
const TestClassRegistration s_RegisterCursorTexture2D(&Texture2D::RegisterClass);

// Copies the four bytes instead of casting the pointer, since an offset into a byte buffer need
// not suit an int32_t. Nothing checks the range here: the caller must know that offset + 4 lies
// within the bytes, as the layout test does by asserting the size first.
int32_t PlayerSettingsBytesInt(const ByteArray& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Owns the settings its tests create: Make and MakeChanged hand out plain pointers and TearDown
// destroys the objects, so a test must not destroy them itself. A test that puts settings into the
// manager table can leave them there.
class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        RegisterEngineFieldRenames(); // the player does this at start-up
    }
    void TearDown() override
    {
        // The slot is emptied before the objects go, so the table does not keep a pointer to
        // destroyed settings. GoogleTest runs TearDown after a failed ASSERT too, which is why
        // this belongs here and not at the end of each test.
        if (GetManagerFromTable(kPlayerSettingsSlot) != nullptr)
            SetManagerInTable(kPlayerSettingsSlot, nullptr);
        for (PlayerSettings* settings : m_Made)
            DestroyObject(settings);
    }

    PlayerSettings* Make()
    {
        PlayerSettings* settings = static_cast<PlayerSettings*>(
            Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Recorded before it is returned, so a caller may drop the pointer, as the cursor test
        // does when it wants only the ID of a new object.
        m_Made.push_back(settings);
        return settings;
    }

    // A value other than its default in every setting, so a field a reader
    // skips or misplaces shows up.
    PlayerSettings* MakeChanged()
    {
        PlayerSettings& s = *Make();
        s.productGUID.data[0] = 0x11111111u;
        s.productGUID.data[3] = 0x44444444u;
        s.AndroidProfiler = true;
        s.defaultScreenOrientation = 2;
        s.targetDevice = 1;
        s.useOnDemandResources = true;
        s.accelerometerFrequency = 30;
        s.companyName = "Tovanix Studio";
        s.productName = "Tovanix";
        s.defaultCursor.instanceID = 0; // references stay null: nothing to resolve them against
        s.cursorHotspot = Vector2f(3.0f, 4.0f);
        SplashScreenSettings& splash = s.GetSplashScreenSettings();
        splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        splash.m_ShowVeltoSplashScreen = false;
        splash.m_SplashScreenOverlayOpacity = 0.5f;
        splash.m_SplashScreenAnimation = 2;
        splash.m_SplashScreenLogoStyle = 0;
        splash.m_SplashScreenDrawMode = 1;
        splash.m_SplashScreenBackgroundAnimationZoom = 0.25f;
        splash.m_SplashScreenLogoAnimationZoom = 0.75f;
        splash.m_SplashScreenBackgroundLandscapeAspect = 1.5f;
        splash.m_SplashScreenBackgroundPortraitAspect = 0.6f;
        splash.m_SplashScreenBackgroundLandscapeUvs = Rectf(0.1f, 0.2f, 0.7f, 0.8f);
        splash.m_SplashScreenBackgroundPortraitUvs = Rectf(0.2f, 0.1f, 0.5f, 0.9f);
        // One local is pushed twice with different durations, 2.5 and then 4.0, so a reader that
        // repeats or swaps logos changes the rewritten bytes.
        SplashScreenLogo logo;
        logo.duration = 2.5f;
        splash.m_SplashScreenLogos.PushBack(logo);
        logo.duration = 4.0f;
        splash.m_SplashScreenLogos.PushBack(logo);
        s.defaultScreenWidth = 640;
        s.defaultScreenHeight = 480;
        s.defaultScreenWidthWeb = 320;
        s.defaultScreenHeightWeb = 240;
        s.m_StereoRenderingPath = 1;
        s.m_ActiveColorSpace = 1;
        s.m_MTRendering = false;
        s.m_MobileMTRendering = true;
        // With six entries this stores 0, 1, 2, 0, 1, 2. Neighbours differ, so a list read one
        // entry off does not compare equal.
        for (size_t i = 0; i < s.m_StackTraceTypes.size(); ++i)
            s.m_StackTraceTypes[i] = static_cast<int32_t>(i % 3);
        s.iosShowActivityIndicatorOnLoading = 3;
        s.iosAppInBackgroundBehavior = 2;
        s.displayResolutionDialog = 0;
        s.allowedAutorotateToPortraitUpsideDown = false;
        s.useOSAutorotation = false;
        s.disableDepthAndStencilBuffers = true;
        s.runInBackground = true;
        s.muteOtherAudioSources = true;
        s.prepareIOSForRecording = true;
        s.useMacAppStoreValidation = true;
        s.macAppStoreCategory = "public.app-category.strategy-games";
        s.gpuSkinning = true;
        s.graphicsJobs = true;
        s.allowFullscreenSwitch = false;
        s.graphicsJobMode = 1;
        // Must not be 0 here: a transfer turns 0 into 1 after storing it, so reading and rewriting
        // would give other bytes than the first write.
        s.macFullscreenMode = 3;
        s.d3d11FullscreenMode = 2;
        // Above 2147483647, the largest int32_t, so the value exercises the full unsigned range of
        // the field.
        s.xboxSpeechDB = 0xDEADBEEFu;
        s.xboxEnablePIXSampling = true;
        s.ignoreAlphaClear = true;
        s.xboxOneLoggingLevel = 5;
        s.psp2AcquireBGM = false;
        s.wiiUGamePadMSAA = 4;
        s.wiiUAllowScreenCapture = false;
        s.wiiUControllerCount = 2;
        s.m_SupportedAspectRatios.aspect16by10 = false;
        s.bundleVersion = "2.4.1";
        s.metroInputSource = 2;
        s.m_HolographicPauseOnTrackingLoss = false;
        s.xboxOneEnable7thCore = true;
        s.vrSettings.cardboard.depthFormat = 2;
        s.vrSettings.cardboard.enableTransitionView = true;
        s.vrSettings.daydream.useSustainedPerformanceMode = true;
        s.vrSettings.hololens.depthFormat = 0;
        s.protectGraphicsMemory = true;
        s.useHDRDisplay = true;
        s.cloudProjectId = "cloud-1";
        s.projectName = "Tovanix";
        s.organizationId = "org";
        s.cloudEnabled = true;
        s.enableNewInputSystem = true;
        return &s;
    }

    // Takes a non-const reference because writing can change the object: a macFullscreenMode of 0
    // is stored as 0 and is 1 in the settings afterwards.
    ByteArray Write(PlayerSettings& settings)
    {
        return WriteWith([&](DirectBinaryWrite& transfer) { settings.Transfer(transfer); });
    }

    // Runs the same Transfer that Write uses, so the tree and the bytes follow one field order and
    // no second list of fields has to be kept in step.
    void BuildTree(PlayerSettings& settings, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, &settings, sizeof(PlayerSettings));
        settings.Transfer(builder);
    }

    // Fresh managers read from the bytes by the direct, the swapped (over the
    // bytes swapped by the tree) and the tolerant reader, in that order.
    std::vector<PlayerSettings*> ReadWithEveryReader(const ByteArray& bytes, const TypeTree& tree)
    {
        // The factory goes through Make, so the objects that the readers fill are destroyed in
        // TearDown even when a comparison fails.
        return ReadObjectWithEveryReader<PlayerSettings>(bytes, tree, [this] { return Make(); });
    }

    // Every PlayerSettings made by the fixture, in order of creation. Objects of other classes,
    // such as the cursor test's texture, are not in it and must be destroyed by the test that made
    // them.
    std::vector<PlayerSettings*> m_Made;
};

// The fields in their stored order, with their types: a misplaced or renamed
// field changes the file format.
TEST_F(PlayerSettingsTest, TypeTreeListsTheFieldsInStoredOrderWithVersionEleven)
{
    PlayerSettings* settings = Make();
    TypeTree tree;
    BuildTree(*settings, tree);
    EXPECT_STREQ(tree.Root().TypeName(), "PlayerSettings");
    EXPECT_EQ(tree.Root().Entry().m_Version, 11);
    std::vector<std::string> fields;
    // Visits only the direct children of the root, so a nested record such as vrSettings counts as
    // one field. Each entry becomes its type and name joined by a space, for example "GUID
    // productGUID".
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(std::string(field.TypeName()) + " " + field.FieldName());
    // Fatal on a mismatch because the checks below index the list up to 113, the last of 114
    // entries.
    ASSERT_EQ(fields.size(), 114u);
    // The names are the stored ones, which can differ from the C++ members: prepareIOSForRecording
    // is stored with spaces. The splash settings live in an object of their own but appear here as
    // direct fields, the colour at 10 and the logos at 23. A field inserted early shifts every
    // index after it.
    const std::vector<std::pair<size_t, std::string>> spotChecks = {
        {0, "GUID productGUID"},
        {1, "bool AndroidProfiler"},
        {8, "PPtr<Texture2D> defaultCursor"},
        {9, "Vector2f cursorHotspot"},
        {10, "ColorRGBA m_SplashScreenBackgroundColor"},
        {11, "bool m_ShowVeltoSplashScreen"},
        {23, "vector m_SplashScreenLogos"},
        {36, "vector m_StackTraceTypes"},
        {55, "bool Prepare IOS For Recording"},
        {62, "string macAppStoreCategory"},
        {76, "unsigned int xboxSpeechDB"},
        {99, "AspectRatios m_SupportedAspectRatios"},
        {101, "vector preloadedAssets"},
        {106, "VRSettings vrSettings"},
        {113, "bool enableNewInputSystem"},
    };
    for (const auto& [index, text] : spotChecks)
        EXPECT_EQ(fields[index], text) << "field " << index;

    // Starting at child 0, 106 steps reach index 106, the vrSettings entry checked above. Both
    // numbers have to change together when a field is added before it.
    TypeTreeIterator vr = tree.Root().FirstChild();
    for (size_t i = 0; i < 106; ++i)
        vr = vr.NextSibling();
    std::vector<std::string> records;
    for (TypeTreeIterator record = vr.FirstChild(); !record.IsNull(); record = record.NextSibling())
        records.push_back(std::string(record.TypeName()) + " " + record.FieldName());
    EXPECT_EQ(records, (std::vector<std::string>{"DeviceNone none", "Google cardboard", "Google daydream",
                                                 "HoloLens hololens"}));
}

// Positions computed from the field table: the padding after AndroidProfiler,
// the twenty bytes of the VR record and the single padding after useHDRDisplay.
TEST_F(PlayerSettingsTest, BinaryLayoutPadsWhereTheFormatSays)
{
    PlayerSettings* settings = Make();
    settings->defaultScreenOrientation = 3;
    settings->AndroidProfiler = true;
    settings->protectGraphicsMemory = true;
    settings->useHDRDisplay = true;
    // The second initialiser is the 4:3 flag, yet it is stored first: this value is written as 1,
    // 0, 0, 0, 0. The order of the members and the order in the file are therefore separate, and
    // only the latter is fixed by the format.
    settings->m_SupportedAspectRatios = AspectRatios{false, true, false, false, false};
    const ByteArray bytes = Write(*settings);
    // The offsets below hold only for default texts and lists, which are stored inline: a longer
    // default string would move everything after it. The check is fatal because the last read,
    // four bytes at 476, relies on this size.
    ASSERT_EQ(bytes.size(), 490u);
    // The GUID's four 32-bit words fill bytes 0 to 15, so the flag lands on 16. Three bytes of
    // padding then bring the next integer to 20.
    EXPECT_EQ(bytes[16], 1);                         // AndroidProfiler
    EXPECT_EQ(PlayerSettingsBytesInt(bytes, 20), 3); // defaultScreenOrientation
    const std::vector<uint8_t> ratios(bytes.begin() + 420, bytes.begin() + 425);
    EXPECT_EQ(ratios, (std::vector<uint8_t>{1, 0, 0, 0, 0})); // "4:3" first, "Others" last
    // The VR record covers bytes 448 to 467. Its last word, at 464, holds the HoloLens depth
    // format, whose default is 1, so a record of another length is noticed here.
    EXPECT_EQ(PlayerSettingsBytesInt(bytes, 464), 1);         // hololens depth, the VR record's last word
    EXPECT_EQ(bytes[468], 1);                                 // protectGraphicsMemory right after 20 bytes
    EXPECT_EQ(bytes[472], 1);                                 // useHDRDisplay
    EXPECT_EQ(PlayerSettingsBytesInt(bytes, 476), 0);         // cloudProjectId's length after one padding

    PlayerSettings* read = Make();
    // Reading back shows that each name meets its own byte: the first of the five flags has to
    // arrive in aspect4by3 and the last in others.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    EXPECT_FALSE(read->m_SupportedAspectRatios.others);
    EXPECT_TRUE(read->m_SupportedAspectRatios.aspect4by3);
    EXPECT_FALSE(read->m_SupportedAspectRatios.aspect16by9);
}

// Every setting and the logo list come back from each reader: rewriting what
// was read gives the same bytes.
TEST_F(PlayerSettingsTest, EverySettingRoundTripsThroughEveryReader)
{
    PlayerSettings* original = MakeChanged();
    const ByteArray bytes = Write(*original);
    TypeTree tree;
    BuildTree(*original, tree);

    for (PlayerSettings* read : ReadWithEveryReader(bytes, tree))
    {
        // Comparing rewritten bytes covers the stored fields without an equality operator on the
        // class. It works because MakeChanged moves the settings off their defaults: a field that
        // a reader skipped would keep its default in the fresh object and be written differently.
        EXPECT_EQ(ToVector(Write(*read)), ToVector(bytes));
        // Fatal on a mismatch, since the next line reads the second logo.
        ASSERT_EQ(read->GetSplashScreenSettings().m_SplashScreenLogos.size(), 2u);
        EXPECT_EQ(read->GetSplashScreenSettings().m_SplashScreenLogos[1].duration, 4.0f);
        EXPECT_EQ(read->productName, "Tovanix");
        EXPECT_EQ(read->xboxSpeechDB, 0xDEADBEEFu);
        EXPECT_EQ(read->macFullscreenMode, 3);
    }
}

// Mode 0 is replaced by 1 after the field in every back end; the writer
// stores the 0 it found.
TEST_F(PlayerSettingsTest, MacFullscreenModeZeroBecomesOneEverywhere)
{
    PlayerSettings* settings = Make();
    settings->macFullscreenMode = 0;
    const ByteArray bytes = Write(*settings);
    // The order of steps inside Transfer shows here: the 0 goes out to byte 344 first, and only
    // then does the object's own value become 1.
    EXPECT_EQ(PlayerSettingsBytesInt(bytes, 344), 0);
    EXPECT_EQ(settings->macFullscreenMode, 1);

    TypeTree tree;
    BuildTree(*settings, tree);
    // The bytes were taken before this point and still hold 0, although the object now holds 1.
    // Each reader therefore meets a real 0 and has to replace it itself.
    for (PlayerSettings* read : ReadWithEveryReader(bytes, tree))
        EXPECT_EQ(read->macFullscreenMode, 1);
}

// Older files: renamed fields land in their current members, fields the file
// lacks keep their values.
TEST_F(PlayerSettingsTest, TolerantReadTakesOlderNamesAndKeepsMissingFields)
{
    TypeTree older;
    // The tree is described by hand, with no live object behind it, hence the null address and the
    // size of 0.
    TypeTreeBuilder builder(older, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "PlayerSettings", nullptr, 0);
    // These two only supply the types for the tree. The stored values come from the writer further
    // down.
    bool flag = false;
    core::string text(kMemString);
    TransferField(builder, "Override IPod Music", flag);
    // The alignment has to appear both here and in the writer. The flag takes one byte and three
    // of padding, so the string starts at byte 4; a tree without this step would look for it at
    // byte 1.
    TransferAlign(builder);
    TransferField(builder, "iPhoneBundleVersion", text);
    builder.EndField();
    const ByteArray stored = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            bool mute = true;
            core::string version(kMemString);
            version = "0.9.7";
            TransferField(transfer, "Override IPod Music", mute);
            TransferAlign(transfer);
            TransferField(transfer, "iPhoneBundleVersion", version);
        });

    // The three kept fields get values other than their defaults, so a reader that reset missing
    // fields instead of leaving them alone would be caught.
    PlayerSettings* settings = Make();
    settings->useHDRDisplay = true;
    settings->enableNewInputSystem = true;
    settings->defaultScreenWidth = 333;
    ASSERT_TRUE(ReadTolerantWith(older.Root(), stored, [&](TolerantBinaryRead& t) { settings->Transfer(t); }));
    EXPECT_TRUE(settings->muteOtherAudioSources);
    EXPECT_EQ(settings->bundleVersion, "0.9.7");
    EXPECT_TRUE(settings->useHDRDisplay);
    EXPECT_TRUE(settings->enableNewInputSystem);
    EXPECT_EQ(settings->defaultScreenWidth, 333);
}

// Settings are outside input: a damaged count fails the read with a logged
// error instead of sizing anything from it.
TEST_F(PlayerSettingsTest, DamagedCountsFailTheReadWithAnError)
{
    PlayerSettings* original = Make();
    ByteArray bytes = Write(*original);
    const int32_t huge = 0x10000000;
    // The default logo list is empty, so its count is replaced by 268435456 entries in a buffer of
    // 490 bytes. The read has to refuse the count before it allocates, and the list stays empty.
    std::memcpy(bytes.data() + 148, &huge, sizeof(huge)); // the logo count
    PlayerSettings* read = Make();
    ScopedLogCapture log;
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    EXPECT_FALSE(log.Errors().empty());
    EXPECT_TRUE(read->GetSplashScreenSettings().m_SplashScreenLogos.empty());

    ByteArray cut = Write(*original);
    // Here the count is intact but the data ends early: the list announces six entries of four
    // bytes each, and the bytes stop before the last of them.
    cut.Resize(250); // inside the stack-trace list
    PlayerSettings* short_ = Make();
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { short_->Transfer(t); }));
}

// One run of the consistency check: the values put into the settings, and the values wanted after
// it.
struct ConsistencyCase
{
    int32_t storedColorSpace;
    std::vector<int32_t> storedTraceTypes;
    int32_t wantedColorSpace;
    std::vector<int32_t> wantedTraceTypes;
};

// Combines the settings fixture with a parameter, so the TEST_P body can use Make and gets the
// same clean-up.
class PlayerSettingsConsistencyTest : public PlayerSettingsTest, public testing::WithParamInterface<ConsistencyCase>
{
};

TEST_P(PlayerSettingsConsistencyTest, ColorSpaceIsClampedAndSixTraceTypesKept)
{
    const ConsistencyCase& c = GetParam();
    PlayerSettings* settings = Make();
    settings->m_ActiveColorSpace = c.storedColorSpace;
    // New settings already hold six entries, so the list has to be emptied before the case's own
    // entries go in.
    settings->m_StackTraceTypes.Clear();
    for (int32_t type : c.storedTraceTypes)
        settings->m_StackTraceTypes.PushBack(type);
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_ActiveColorSpace, c.wantedColorSpace);
    EXPECT_EQ(std::vector<int32_t>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()),
              c.wantedTraceTypes);
}

// In the first case 5 is clamped to 1 and four trace types are filled up with 1 to six. In the
// second -3 becomes 0 and the last two of eight entries are dropped. In the third a valid colour
// space is kept and an empty list becomes six ones.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerSettingsConsistencyTest,
                         testing::Values(ConsistencyCase{5, {0, 2, 0, 2}, 1, {0, 2, 0, 2, 1, 1}},
                                         ConsistencyCase{-3, {2, 2, 2, 2, 2, 2, 0, 0}, 0, {2, 2, 2, 2, 2, 2}},
                                         ConsistencyCase{1, {}, 1, {1, 1, 1, 1, 1, 1}}));

TEST_F(PlayerSettingsTest, ResetKeepsIdentityAndExistingTraceModes)
{
    PlayerSettings* fresh = Make();
    EXPECT_EQ(std::vector<int32_t>(fresh->m_StackTraceTypes.begin(), fresh->m_StackTraceTypes.end()),
              (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(fresh->bundleVersion, "1.0");
    EXPECT_EQ(fresh->defaultScreenOrientation, 4);

    PlayerSettings* changed = MakeChanged();
    // 0 differs both from the default 1 and from the 2 that MakeChanged stores at this index, so
    // finding it after Reset proves that the entry was left alone.
    changed->m_StackTraceTypes[2] = 0;
    changed->Reset();
    EXPECT_EQ(changed->m_StackTraceTypes[2], 0);
    EXPECT_EQ(changed->productName, "Tovanix");
    EXPECT_EQ(changed->cloudProjectId, "cloud-1");
    EXPECT_EQ(changed->productGUID.data[0], 0x11111111u);
    EXPECT_EQ(changed->macAppStoreCategory, "public.app-category.games");
    EXPECT_TRUE(changed->GetSplashScreenSettings().m_SplashScreenLogos.empty());
    // A capacity of 0 means that Reset gives the list's memory back and does not merely set its
    // size to 0.
    EXPECT_EQ(changed->GetSplashScreenSettings().m_SplashScreenLogos.capacity(), 0u);
    EXPECT_EQ(changed->vrSettings.hololens.depthFormat, 1);
    EXPECT_TRUE(changed->m_SupportedAspectRatios.aspect16by10);
}

// The load applies the entries present, in log-type order; a shorter list
// (a caller that skipped the consistency check) leaves the other types alone.
TEST_F(PlayerSettingsTest, LoadAppliesTheStackTraceModesPresent)
{
    // The modes are set through free functions and outlast the settings object, so they are saved
    // here and put back at the end; otherwise tests that run later would see this test's modes.
    int saved[PlayerSettings::kStackTraceTypeCount];
    for (int type = 0; type < PlayerSettings::kStackTraceTypeCount; ++type)
    {
        saved[type] = GetStackTraceModeForType(type);
        // Every type starts from 1, so the types that the short list does not reach have a known
        // value.
        SetStackTraceModeForType(type, 1);
    }
    PlayerSettings* settings = Make();
    settings->m_StackTraceTypes.Clear();
    for (int32_t mode : {0, 2, 0, 2})
        settings->m_StackTraceTypes.PushBack(mode);
    // Called directly, without CheckConsistency, so the list still has four entries. They go to
    // types 0 to 3, while types 4 and 5 keep the 1 set above.
    settings->OnLoaded(0);
    std::vector<int> modes;
    for (int type = 0; type < PlayerSettings::kStackTraceTypeCount; ++type)
        modes.push_back(GetStackTraceModeForType(type));
    EXPECT_EQ(modes, (std::vector<int>{0, 2, 0, 2, 1, 1}));
    for (int type = 0; type < PlayerSettings::kStackTraceTypeCount; ++type)
        SetStackTraceModeForType(type, saved[type]);
}

TEST_F(PlayerSettingsTest, DefaultCursorAtGraphicsStartAndOnLoadsWithADevice)
{
    const ClassCallback postInit = PlayerSettings::GetClassRecord().m_PostInitCallback;
    ASSERT_NE(postInit, nullptr);
    // The cursor record is shared state, so the test starts from a fresh one and resets it again
    // before it ends.
    GetCursorRecord() = CursorRecord();
    postInit(); // no settings loaded: nothing
    EXPECT_FALSE(GetCursorRecord().changed);

    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    PlayerSettings* settings = Make();
    settings->defaultCursor.instanceID = texture->GetInstanceID();
    settings->cursorHotspot = Vector2f(3.0f, 4.0f);
    SetManagerInTable(kPlayerSettingsSlot, settings);
    // Any value other than 0 would do: it shows that the callback resets the mode.
    GetCursorRecord().mode = 7;
    postInit();
    const CursorRecord& cursor = GetCursorRecord();
    EXPECT_EQ(cursor.mode, 0);
    EXPECT_EQ(cursor.defaultTexture, texture->GetInstanceID());
    EXPECT_EQ(cursor.currentTexture, texture->GetInstanceID());
    EXPECT_EQ(cursor.defaultHotspot.y, 4.0f);
    EXPECT_EQ(cursor.currentHotspot.x, 3.0f);
    EXPECT_TRUE(cursor.changed);

    // A reference to an object of another class is no cursor.
    settings->defaultCursor.instanceID = Make()->GetInstanceID();
    // The ID belongs to an existing object, but that object is a PlayerSettings, so the class
    // check has to reject it and the default texture becomes 0.
    postInit();
    EXPECT_EQ(GetCursorRecord().defaultTexture, 0);

    // Loads apply it only in modes 1 and 2 and only with a device.
    settings->defaultCursor.instanceID = texture->GetInstanceID();
    GetCursorRecord() = CursorRecord();
    // Three loads separate the two conditions: mode 1 without a device changes nothing, mode 0
    // with a device changes nothing, and mode 2 with a device applies the cursor.
    settings->OnLoaded(1);
    EXPECT_FALSE(GetCursorRecord().changed);
    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    settings->OnLoaded(0);
    EXPECT_FALSE(GetCursorRecord().changed);
    settings->OnLoaded(2);
    EXPECT_EQ(GetCursorRecord().currentTexture, texture->GetInstanceID());
    // The device is a local object, so it must stop being the current one before the test returns
    // and destroys it.
    SetCurrentGfxDevice(nullptr);
    GetCursorRecord() = CursorRecord();
    // Not made through Make, so TearDown does not know it. The cursor record is reset first and no
    // longer names the texture's ID.
    DestroyObject(texture);
}

TEST_F(PlayerSettingsTest, GraphicsJobsAreReadAndOverriddenThroughTheDeviceService)
{
    ASSERT_TRUE(GraphicsJobsSettingsServiceSlot().IsPresent());
    IGraphicsJobsSettingsService& jobs = GraphicsJobsSettingsServiceSlot().Get();
    bool enabled = true;
    int32_t mode = 7;
    EXPECT_FALSE(jobs.Read(enabled, mode)); // no settings loaded
    // With no settings in the table the call has to return without effect.
    jobs.Write(true, 1);                    // nothing to write to

    PlayerSettings* settings = Make();
    settings->graphicsJobs = true;
    settings->graphicsJobMode = 0;
    SetManagerInTable(kPlayerSettingsSlot, settings);
    ASSERT_TRUE(jobs.Read(enabled, mode));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(mode, 0);
    // Both values are the opposite of what the settings hold, so each of the two checks below
    // proves a write of its own.
    jobs.Write(false, 1);
    EXPECT_FALSE(settings->graphicsJobs);
    EXPECT_EQ(settings->graphicsJobMode, 1);
}

TEST_F(PlayerSettingsTest, AutorotationFlagsByIndexAndOutOfRangeIsAnError)
{
    PlayerSettings* settings = Make();
    settings->allowedAutorotateToLandscapeRight = false;
    EXPECT_TRUE(settings->GetAutorotationAllowed(0));
    EXPECT_FALSE(settings->GetAutorotationAllowed(2));
    EXPECT_TRUE(settings->GetAutorotationAllowed(3));
    // One index past each end of the valid range 0 to 3. The answer is false in both cases, and
    // the log capture inside the loop lets each index be checked for exactly one error.
    for (int32_t index : {4, -1})
    {
        ScopedLogCapture log;
        EXPECT_FALSE(settings->GetAutorotationAllowed(index));
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"orientation out of range"}));
    }
}

// The audio manager sets up its session from these two, asked by name.
TEST_F(PlayerSettingsTest, TheAudioSessionSettingsAreFoundByName)
{
    PlayerSettings* settings = Make();
    for (const bool on : {false, true})
    {
        settings->muteOtherAudioSources = on;
        // The two settings are kept opposite in both rounds, so an answer taken from the wrong one
        // cannot pass.
        settings->prepareIOSForRecording = !on;
        // One name matches the C++ member and the other is the stored name with spaces; the lookup
        // has to accept each as it stands.
        for (const char* name : {"muteOtherAudioSources", "Prepare IOS For Recording"})
        {
            SCOPED_TRACE(name);
            bool found = false;
            const int32_t value = settings->GetSettingByName(name, &found);
            EXPECT_TRUE(found);
            EXPECT_EQ(value, std::string(name) == "muteOtherAudioSources" ? int32_t{on} : int32_t{!on});
        }
    }
}

TEST_F(PlayerSettingsTest, ColorSpaceQueryAnswersMinusOneUntilSettingsAreLoaded)
{
    EXPECT_EQ(PlayerSettingsInstanceIfExists(), nullptr);
    // -1 lies outside the range 0 to 1 that the consistency check enforces, so a caller can tell
    // missing settings from a stored colour space of 0.
    EXPECT_EQ(QueryActiveColorSpace(), -1);
    PlayerSettings* settings = Make();
    settings->m_ActiveColorSpace = 1;
    SetManagerInTable(kPlayerSettingsSlot, settings);
    EXPECT_EQ(QueryActiveColorSpace(), 1);
}

TEST_F(PlayerSettingsTest, SplashOverlayOpacityIsNeverNegative)
{
    PlayerSettings* settings = Make();
    SplashScreenSettings& splash = settings->GetSplashScreenSettings();
    splash.m_SplashScreenOverlayOpacity = -0.25f;
    // The limit is applied when the opacity is asked for: -0.25 comes back as 0, while 0.3 passes
    // through unchanged, which is why exact comparison is fine here.
    EXPECT_EQ(splash.GetOverlayOpacity(), 0.0f);
    splash.m_SplashScreenOverlayOpacity = 0.3f;
    EXPECT_EQ(splash.GetOverlayOpacity(), 0.3f);
    // Checks the default background, which this test has not touched. 44/255 is about 0.1725 and
    // has no exact float form, so the comparison allows a small rounding difference.
    EXPECT_FLOAT_EQ(splash.m_SplashScreenBackgroundColor.g, 44.0f / 255.0f);
}

// The remap visits the references in the stored order: cursor, logos, the
// backgrounds, the VR splash, the tracking-loss screen, then preloaded assets.
TEST_F(PlayerSettingsTest, RemapVisitsEveryReferenceInOrder)
{
    // Notes each ID it is asked about and answers with that ID plus 1000, so both the order of the
    // visits and the storing of the answers can be checked.
    struct Recorder : GenerateIDFunctor
    {
        std::vector<InstanceID> seen;
        InstanceID GenerateInstanceID(InstanceID id, FieldMetaFlags) override
        {
            seen.push_back(id);
            return id + 1000;
        }
    };
    PlayerSettings* settings = Make();
    SplashScreenSettings& splash = settings->GetSplashScreenSettings();
    // The IDs are numbered in the order in which the references are stored, so a correct pass
    // reads 1 to 7. They are plain numbers with no objects behind them, as the remap only asks the
    // functor.
    settings->defaultCursor.instanceID = 1;
    SplashScreenLogo logo;
    logo.logo.instanceID = 2;
    splash.m_SplashScreenLogos.PushBack(logo);
    splash.m_SplashScreenBackgroundLandscape.instanceID = 3;
    splash.m_SplashScreenBackgroundPortrait.instanceID = 4;
    splash.m_VirtualRealitySplashScreen.instanceID = 5;
    settings->m_HolographicTrackingLossScreen.instanceID = 6;
    settings->preloadedAssets.Resize(1);
    settings->preloadedAssets[0] = PPtr<Object>(static_cast<InstanceID>(7));

    Recorder recorder;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&recorder);
    settings->Transfer(remap);
    // Comparing the whole list also fails when a reference is visited twice or an unexpected one
    // is reported.
    EXPECT_EQ(recorder.seen, (std::vector<InstanceID>{1, 2, 3, 4, 5, 6, 7}));
    // The answers must be written back into the settings. The three checks cover a plain member, a
    // reference inside a list of records, and a list of references.
    EXPECT_EQ(settings->defaultCursor.instanceID, 1001);
    EXPECT_EQ(splash.m_SplashScreenLogos[0].logo.instanceID, 1002);
    EXPECT_EQ(settings->preloadedAssets[0].GetInstanceID(), 1007);
}
} // namespace
