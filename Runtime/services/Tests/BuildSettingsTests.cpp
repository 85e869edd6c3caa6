// The build settings' stored form with every reader, the engine-version check,
// the level names, the layout-hash lookups and the full scene path.
#include "Runtime/services/BuildSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/persistent/SerializedFileReader.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/serialize/Tests/ObjectReadSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const TestClassRegistration s_RegisterBuildSettings(&BuildSettings::RegisterClass);

// Settings objects come from Make and belong to the fixture, so tests must not destroy them.
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        // Plain pointers suffice because no test destroys a settings object; one that did would
        // have it destroyed a second time here.
        for (BuildSettings* settings : m_Made)
            DestroyObject(settings);
    }

    BuildSettings* Make()
    {
        auto* settings = static_cast<BuildSettings*>(
            Object::Produce(BuildSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(settings);
        return settings;
    }

    // Write and BuildTree both run the object's own Transfer, once with a writer and once with a
    // tree builder, so the bytes and the tree describe the same fields in the same order.
    static ByteArray Write(BuildSettings& settings)
    {
        return WriteWith([&](DirectBinaryWrite& transfer) { settings.Transfer(transfer); });
    }
    static void BuildTree(BuildSettings& settings, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, &settings, sizeof(BuildSettings));
        settings.Transfer(builder);
    }

    std::vector<BuildSettings*> m_Made;
};

// Builds a recognisable hash from two words. A default Hash128 is what the lookups return for a
// miss, so test entries use other values.
Hash128 BuildSettingsTestHash(uint64_t a, uint64_t b)
{
    Hash128 hash;
    hash.hash1 = a;
    hash.hash2 = b;
    return hash;
}

TEST_F(BuildSettingsTest, TypeTreeListsTheTwentyFourFieldsInStoredOrder)
{
    BuildSettings* settings = Make();
    settings->m_RuntimeClassHashes.PushBack({GameObject::GetClassInfoStatic(), BuildSettingsTestHash(1, 2)});
    TypeTree tree;
    BuildTree(*settings, tree);
    EXPECT_EQ(tree.Root().Entry().m_Version, 2);
    // Each direct child becomes "type name", so a renamed, retyped, moved, added or dropped field
    // changes the list.
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(std::string(field.TypeName()) + " " + field.FieldName());
    const std::vector<std::string> expected = {"vector scenes",
                                               "vector preloadedPlugins",
                                               "vector enabledVRDevices",
                                               "vector buildTags",
                                               "GUID buildGUID",
                                               "bool reserved1",
                                               "bool reserved2",
                                               "bool reserved3",
                                               "bool reserved4",
                                               "bool isEmbedded",
                                               "bool reserved5",
                                               "bool hasShadows",
                                               "bool hasSoftShadows",
                                               "bool hasLocalLightShadows",
                                               "bool reserved6",
                                               "bool enableDynamicBatching",
                                               "bool isDebugBuild",
                                               "bool usesOnMouseEvents",
                                               "bool hasClusterRendering",
                                               "string m_Version",
                                               "string m_AuthToken",
                                               "map runtimeClassHashes",
                                               "map scriptHashes",
                                               "vector m_GraphicsAPIs"};
    EXPECT_EQ(fields, expected);
    // A class key is four bytes under "Type*".
    TypeTreeIterator map = tree.Root().FirstChild();
    // Finds the field by name. If the name is missing, the walk ends on a null iterator, which the
    // assert catches before its children are followed.
    while (!map.IsNull() && std::string(map.FieldName()) != "runtimeClassHashes")
        map = map.NextSibling();
    ASSERT_FALSE(map.IsNull());
    // "map" > "Array" > {"size", "data"}
    TypeTreeIterator pair = map.FirstChild().FirstChild().NextSibling();
    ASSERT_FALSE(pair.IsNull());
    EXPECT_STREQ(pair.TypeName(), "pair");
    EXPECT_STREQ(pair.FirstChild().TypeName(), "Type*");
    // In memory the key is a pointer to a class record, but the data holds a four-byte class ID,
    // and the tree must give the stored size.
    EXPECT_EQ(pair.FirstChild().Entry().m_ByteSize, 4);
}

TEST_F(BuildSettingsTest, EveryFieldRoundTripsWithEveryReader)
{
    BuildSettings* original = Make();
    original->m_Scenes.PushBack(core::string("Assets/Menu.velto"));
    original->m_Scenes.PushBack(core::string("Assets/Levels/Forest.velto"));
    original->m_PreloadedPlugins.PushBack(core::string("Plugin"));
    original->m_EnabledVRDevices.PushBack(core::string("cardboard"));
    original->m_BuildTags.PushBack(core::string("beta"));
    original->m_BuildGUID.data[1] = 0xA5A5A5A5u;
    for (bool& flag : original->m_ReservedFlags)
        flag = true;
    original->m_EnableDynamicBatching = false;
    original->m_IsEmbedded = true;
    // Shadows are on by default, so a reader that skipped this field would leave it true and fail
    // the byte comparison below.
    original->m_HasShadows = false;
    original->m_IsDebugBuild = false;
    original->m_UsesOnMouseEvents = false;
    original->m_HasClusterRendering = true;
    original->m_AuthToken = "token";
    original->m_Version = "5.6.3f1";
    original->m_GraphicsAPIs.PushBack(11);
    original->m_GraphicsAPIs.PushBack(8);
    // In lookup order, so the rewrite of what was read is byte-identical.
    original->m_ScriptHashes.PushBack({BuildSettingsTestHash(3, 0), BuildSettingsTestHash(30, 0)});
    original->m_ScriptHashes.PushBack({BuildSettingsTestHash(9, 0), BuildSettingsTestHash(90, 0)});
    // The null class goes first because class records are ordered by address and null comes
    // lowest.
    original->m_RuntimeClassHashes.PushBack({nullptr, BuildSettingsTestHash(2, 2)});
    original->m_RuntimeClassHashes.PushBack({GameObject::GetClassInfoStatic(), BuildSettingsTestHash(1, 1)});
    const ByteArray bytes = Write(*original);
    TypeTree tree;
    BuildTree(*original, tree);

    // Each reader fills an object of its own from Make, so TearDown cleans these up as well.
    for (BuildSettings* read : ReadObjectWithEveryReader<BuildSettings>(bytes, tree, [this] { return Make(); }))
    {
        // Writing the object again compares every stored field at once, including those not named
        // below.
        EXPECT_EQ(ToVector(Write(*read)), ToVector(bytes));
        EXPECT_EQ(read->m_BuildGUID, original->m_BuildGUID);
        EXPECT_FALSE(read->m_EnableDynamicBatching);
        EXPECT_TRUE(read->m_HasClusterRendering);
        EXPECT_TRUE(read->m_ReservedFlags[5]);
        EXPECT_EQ(read->GetRuntimeClassHash(GameObject::GetClassInfoStatic()), BuildSettingsTestHash(1, 1));
        EXPECT_EQ(read->GetRuntimeClassHash(nullptr), BuildSettingsTestHash(2, 2));
        EXPECT_EQ(read->GetRuntimeClassHash(BuildSettings::GetClassInfoStatic()), Hash128());
        EXPECT_EQ(read->GetScriptHash(BuildSettingsTestHash(3, 0)), BuildSettingsTestHash(30, 0));
        EXPECT_EQ(read->GetScriptHash(BuildSettingsTestHash(9, 0)), BuildSettingsTestHash(90, 0));
        // 4 falls between the stored identities 3 and 9. A lookup that settled for the nearest
        // entry would return 30 or 90 here instead of the zero hash.
        EXPECT_EQ(read->GetScriptHash(BuildSettingsTestHash(4, 0)), Hash128());
    }
}

// Data need not list either map in lookup order: both are sorted after the
// read, class records by address, script hashes by identity.
TEST_F(BuildSettingsTest, HashesStoredOutOfOrderAreSortedForLookup)
{
    BuildSettings* original = Make();
    // The read ends the process when the version is too old, and a new object's default counts as
    // too old, so a test that reads its data back has to set an accepted one.
    original->m_Version = "5.6.3f1";
    // Stored as 9, 3, 7, 1, each with ten times its identity as the hash, so identity 7 must yield
    // 70. A search that relies on order could miss entries if the read left them like this.
    for (uint64_t identity : {9u, 3u, 7u, 1u})
        original->m_ScriptHashes.PushBack(
            {BuildSettingsTestHash(identity, 0), BuildSettingsTestHash(identity * 10, 0)});
    // Where these records lie in memory is up to the build, so this array may or may not be in
    // address order. The lookups have to work either way.
    const RuntimeClassInfo* classes[] = {GameObject::GetClassInfoStatic(), BuildSettings::GetClassInfoStatic(),
                                         Object::GetClassInfoStatic()};
    for (uint64_t i = 0; i < 3; ++i)
        original->m_RuntimeClassHashes.PushBack({classes[i], BuildSettingsTestHash(100 + i, 0)});
    const ByteArray bytes = Write(*original);
    // The lookups run on a second object, because sorting belongs to the read and the entries
    // pushed by hand stay as they are.
    BuildSettings* read = Make();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    for (uint64_t identity : {9u, 3u, 7u, 1u})
        EXPECT_EQ(read->GetScriptHash(BuildSettingsTestHash(identity, 0)), BuildSettingsTestHash(identity * 10, 0));
    for (uint64_t i = 0; i < 3; ++i)
        EXPECT_EQ(read->GetRuntimeClassHash(classes[i]), BuildSettingsTestHash(100 + i, 0));
}

TEST_F(BuildSettingsTest, AnUnregisteredClassIDKeepsItsEntryUnderAPlaceholder)
{
    // A class record no registry knows, so its ID reaches the data.
    RuntimeClassInfo unregistered;
    unregistered.m_ClassID = 987654;
    BuildSettings* original = Make();
    original->m_Version = "5.6.3f1";
    original->m_RuntimeClassHashes.PushBack({&unregistered, BuildSettingsTestHash(7, 0)});
    const ByteArray bytes = Write(*original);
    // Confirms that the ID is unknown; with a registered class the read would find a real record
    // and the placeholder would not be tested.
    ASSERT_EQ(FindClassByID(987654), nullptr);

    BuildSettings* read = Make();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    ASSERT_EQ(read->m_RuntimeClassHashes.size(), 1u);
    const RuntimeClassInfo* placeholder = read->m_RuntimeClassHashes[0].classInfo;
    ASSERT_NE(placeholder, nullptr);
    // The data carries only the ID, so the record that was written cannot come back. The reader
    // supplies another one, and its address then serves as the key for the lookup below.
    EXPECT_NE(placeholder, &unregistered);
    EXPECT_STREQ(placeholder->GetName(), "[UNREGISTERED]");
    EXPECT_EQ(read->GetRuntimeClassHash(placeholder), BuildSettingsTestHash(7, 0));
    EXPECT_EQ(read->GetRuntimeClassHash(GameObject::GetClassInfoStatic()), Hash128());
}

TEST_F(BuildSettingsTest, LevelNamesFollowTheScenesAndAreRebuiltAlike)
{
    BuildSettings* settings = Make();
    // No scenes means no levels, so even index 0 is out of range and gives an empty name.
    settings->OnLoaded(0);
    EXPECT_STREQ(settings->GetLevelName(0).c_str(), "");
    settings->m_Scenes.PushBack(core::string("Assets/A.velto"));
    settings->m_Scenes.PushBack(core::string("Assets/B.velto"));
    settings->OnLoaded(0);
    // The second call must rebuild the list, not add to it: two scenes stay two levels instead of
    // becoming four.
    settings->OnLoaded(0);
    ASSERT_EQ(settings->m_Levels.size(), 2u);
    // Names come from the index, not the scene path, so Assets/B.velto is "level1". Indices past
    // either end give an empty name.
    EXPECT_STREQ(settings->GetLevelName(0).c_str(), "level0");
    EXPECT_STREQ(settings->GetLevelName(1).c_str(), "level1");
    EXPECT_STREQ(settings->GetLevelName(2).c_str(), "");
    EXPECT_STREQ(settings->GetLevelName(-1).c_str(), "");
}

TEST(BuildSettingsPathTest, FullScenePathAddsOnlyWhatIsMissing)
{
    // "Levels/Forest" lacks both the folder and the extension and gains both, and so does the
    // empty name. "assets/x.VELTO" comes back unchanged, so both parts are matched without regard
    // to case and the caller's spelling is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"Levels/Forest", "Assets/Levels/Forest.velto"},
        {"assets/x.VELTO", "assets/x.VELTO"},
        {"Assets/Menu", "Assets/Menu.velto"},
        {"Forest.velto", "Assets/Forest.velto"},
        {"", "Assets/.velto"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_STREQ(BuildSettings::FullScenePath(core::string(name)).c_str(), expected) << name;
}

// In a death test's child: the error texts reach stderr before the exit the
// version check asks for.
ScopedLogCapture* g_BuildSettingsExitLog = nullptr;

void BuildSettingsExitWithLog(int status)
{
    // EXPECT_EXIT matches its text against the child's stderr, so the captured errors are printed
    // there before the process ends.
    if (g_BuildSettingsExitLog != nullptr)
        for (const std::string& error : g_BuildSettingsExitLog->Errors())
            std::fprintf(stderr, "%s\n", error.c_str());
    // std::_Exit need not flush open streams, so the text is pushed out first. It also runs no
    // destructors or atexit handlers in the child.
    std::fflush(stderr);
    std::_Exit(status);
}

void ReadBuildSettingsInChild(const std::function<void()>& read)
{
    ScopedLogCapture log;
    g_BuildSettingsExitLog = &log;
    SetShellExitHandler(&BuildSettingsExitWithLog);
    read();
    // The log is a local, so the handler and the pointer are reset before it goes away. A rejected
    // read never gets this far, because the handler ends the process inside read().
    SetShellExitHandler(nullptr);
    g_BuildSettingsExitLog = nullptr;
}

// Reading data from too old an engine stops the player; newer data reads.
struct BuildSettingsVersionCase
{
    const char* name;
    const char* version;
    bool accepted;
};
// 5.0.0a1 is the limit itself and passes. 5.0.0 has no release letter and must rank as final,
// above alpha, or it would be refused. 4.7.2f1 already falls short on the major number.
const BuildSettingsVersionCase kBuildSettingsVersionCases[] = {
    {"OldestAccepted", "5.0.0a1", true}, {"NoReleaseTypeIsFinal", "5.0.0", true},
    {"Current", "5.6.3f1", true},        {"Older", "4.7.2f1", false},
    {"Default", "1.6.0", false},
};
class BuildSettingsVersionTest : public BuildSettingsTest, public testing::WithParamInterface<BuildSettingsVersionCase>
{
};

TEST_P(BuildSettingsVersionTest, DataOlderThanFiveZeroZeroAlphaOneEndsTheProcess)
{
    // In this style the child starts the test program afresh and runs this test again up to the
    // exit check, so the settings and bytes below are built anew there.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    BuildSettings* original = Make();
    // Writing does not check the version, so old data can be produced here; the check belongs to
    // the read.
    original->m_Version = GetParam().version;
    const ByteArray bytes = Write(*original);
    auto read = [&]
    {
        BuildSettings* settings = Make();
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { settings->Transfer(t); });
    };
    // An accepted version returns normally, so it is read in the test process itself. If it were
    // refused, the handler would end the whole test program with status 1.
    if (GetParam().accepted)
        ReadBuildSettingsInChild(read);
    else
        EXPECT_EXIT(ReadBuildSettingsInChild(read), testing::ExitedWithCode(1), "Incompatible build settings.");
}
// The case name becomes part of the test's name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Services, BuildSettingsVersionTest, testing::ValuesIn(kBuildSettingsVersionCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(BuildSettingsTest, TolerantDataWithoutAVersionChecksTheDefaultAndEndsTheProcess)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Stored data that has only the scene list.
    TypeTree stored;
    dynamic_array<core::string> scenes;
    scenes.PushBack(core::string("Assets/A.velto"));
    ByteArray bytes;
    {
        // Builds a tree with one field under its root and writes bytes to match. A tolerant read
        // goes by the stored tree, so m_Version, which the tree lacks, keeps the new object's
        // default, and the check then refuses that value.
        TypeTreeBuilder builder(stored, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "BuildSettings", nullptr, 0);
        TransferField(builder, "scenes", scenes);
        builder.EndField();
        bytes = WriteWith([&](DirectBinaryWrite& transfer) { TransferField(transfer, "scenes", scenes); });
    }
    auto read = [&]
    {
        BuildSettings* settings = Make();
        ReadTolerantWith(stored.Root(), bytes, [&](TolerantBinaryRead& t) { settings->Transfer(t); });
    };
    EXPECT_EXIT(ReadBuildSettingsInChild(read), testing::ExitedWithCode(1), "Incompatible build settings.");
}

// A bundle's treeless type is checked against the loaded settings: a script
// component by its script's hash, any other type by its class's; anything the
// settings do not list, and every type while no settings are loaded, expects
// the zero hash.
TEST_F(BuildSettingsTest, BundleTypeHashComesFromTheLoadedSettings)
{
    BuildSettings* settings = Make();
    settings->m_Version = "5.6.3f1";
    settings->m_RuntimeClassHashes.PushBack({GameObject::GetClassInfoStatic(), BuildSettingsTestHash(11, 12)});
    settings->m_RuntimeClassHashes.PushBack({nullptr, BuildSettingsTestHash(21, 22)});
    settings->m_ScriptHashes.PushBack({BuildSettingsTestHash(5, 6), BuildSettingsTestHash(31, 32)});
    const ByteArray bytes = Write(*settings);
    // The lookups use the copy that was read, since the read puts entries in lookup order; above,
    // the null class was pushed last.
    BuildSettings* read = Make();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }));

    // Packs a class ID and a script hash the way a bundle type carries them, and returns the hash
    // the settings expect for that type.
    auto expected = [](int32_t classID, const Hash128& script)
    {
        SerializedTypeHashInfo type;
        type.classID = classID;
        std::memcpy(type.scriptID, &script, sizeof(type.scriptID));
        // Starts from nonzero words, so a zero hash in the result must have been written by the
        // call and cannot be an untouched buffer.
        uint32_t words[4] = {9, 9, 9, 9};
        BuildSettingsBundleTypeHash(type, words);
        Hash128 hash;
        std::memcpy(&hash, words, sizeof(hash));
        return hash;
    };
    const int32_t gameObjectID = GameObject::GetClassInfoStatic()->m_ClassID;
    // A script hash on a GameObject type is ignored, so rows one and two both give (11, 12). Class
    // ID -1 finds the entry stored for the null class. The 114 rows go by script: (5, 6) is listed
    // and gives (31, 32), (7, 8) is not and gives zero. The last two class IDs have no entry and
    // give zero as well.
    struct Case
    {
        int32_t classID;
        Hash128 script;
        Hash128 hash;
    } cases[] = {
        {gameObjectID, Hash128(), BuildSettingsTestHash(11, 12)},
        {gameObjectID, BuildSettingsTestHash(5, 6), BuildSettingsTestHash(11, 12)},
        {-1, Hash128(), BuildSettingsTestHash(21, 22)},
        {114, BuildSettingsTestHash(5, 6), BuildSettingsTestHash(31, 32)},
        {114, BuildSettingsTestHash(7, 8), Hash128()},
        {BuildSettings::GetClassInfoStatic()->m_ClassID, Hash128(), Hash128()},
        {987655, Hash128(), Hash128()},
    };
    // The hash function takes no settings argument and finds them through the manager table, so
    // the copy is installed there for these checks.
    SetManagerInTable(kBuildSettingsSlot, read);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.classID << " " << c.script.hash1);
        EXPECT_EQ(expected(c.classID, c.script), c.hash);
    }
    // Empties the slot while the object still exists, so the table holds no dangling pointer after
    // TearDown. The two checks below then repeat listed types, which must now give zero.
    SetManagerInTable(kBuildSettingsSlot, nullptr);
    EXPECT_EQ(expected(gameObjectID, Hash128()), Hash128());
    EXPECT_EQ(expected(114, BuildSettingsTestHash(5, 6)), Hash128());
}

// The renderers ask the loaded settings for each shadow switch on its own;
// before loading every switch is on, as the stored defaults are.
TEST_F(BuildSettingsTest, TheShadowSwitchesReachTheRenderersOneByOne)
{
    // This one reference is used while the slot changes underneath it, so the service has to look
    // up the current settings on each call.
    ICameraBuildSettingsService& service = CameraBuildSettingsServiceSlot().Get();
    SetManagerInTable(kBuildSettingsSlot, nullptr);
    EXPECT_TRUE(service.HasShadows());
    EXPECT_TRUE(service.HasSoftShadows());
    EXPECT_TRUE(service.HasLocalLightShadows());

    BuildSettings* settings = Make();
    // One switch is off at a time, so a query wired to the wrong field shows up: with soft shadows
    // off, the other two must still report true.
    settings->m_HasSoftShadows = false;
    SetManagerInTable(kBuildSettingsSlot, settings);
    EXPECT_TRUE(service.HasShadows());
    EXPECT_FALSE(service.HasSoftShadows());
    EXPECT_TRUE(service.HasLocalLightShadows());
    // Changed directly on the installed object, with no new registration. The next queries must
    // show the new values, which a cached copy would not.
    settings->m_HasSoftShadows = true;
    settings->m_HasLocalLightShadows = false;
    EXPECT_TRUE(service.HasSoftShadows());
    EXPECT_FALSE(service.HasLocalLightShadows());
    SetManagerInTable(kBuildSettingsSlot, nullptr);
}
} // namespace
