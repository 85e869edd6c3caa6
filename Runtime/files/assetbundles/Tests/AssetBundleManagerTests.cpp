/*
 * Tests the registry that finds asset bundles by name, turns scene requests into archive paths,
 * and expands instance IDs into the set that must load with them. The base fixture builds bundles
 * in memory and keeps them in a list that teardown walks to free them. The closure fixture adds
 * two fake stored files and three registered bundles whose preload ranges overlap. Bundles with
 * container entries get RebuildLookups() after the entries are added and before they are
 * registered. The tests share one global registry, which teardown destroys so that entries don't
 * reach the next test.
 */
#include "Runtime/files/assetbundles/AssetBundleManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/ArchiveMountPath.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"

// A stored asset of the closure tests, and the script class that loads first.
class AbmAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(AbmAsset, EditorExtension)
    AbmAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(AbmAsset, "AbmAsset", "", 9631, kClassFlagsNone)

class AbmScript : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(AbmScript, EditorExtension)
    AbmScript(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
// The class is registered as "MonoScript", not under its C++ name. Objects of this type are the
// ones the closure tests expect to come first and to survive the only-scripts filter.
VELTO_IMPLEMENT_OBJECT_CLASS(AbmScript, "MonoScript", "", 115, kClassFlagsNone)

namespace
{
// Both constants stand at namespace scope, so the classes are handed over for registration during
// static initialisation, before a test body can produce an object of them.
const TestClassRegistration s_RegisterAbmAsset(&AbmAsset::RegisterClass);
const TestClassRegistration s_RegisterAbmScript(&AbmScript::RegisterClass);

// Index and size select a slice of the owning bundle's preload table: AbmInfo(0, 4, X) covers
// entries 0 to 3, which load along with X.
AssetInfo AbmInfo(int32_t index, int32_t size, InstanceID asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset = PPtr<Object>(asset);
    return info;
}

class AssetBundleManagerTest : public PersistentManagerTest
{
protected:
    // The registry goes first, while the bundles registered with it are still alive. The base
    // fixture is torn down last, after the objects created on top of it are gone.
    void TearDown() override
    {
        DestroyAssetBundleManager();
        for (AssetBundle* bundle : m_Bundles)
        {
            // Only scene bundles given a first node have an archive, so null is normal here.
            if (ArchiveStorageReader* reader = bundle->GetArchive())
            {
                // The file is let go before the reference is dropped, because the reader must not
                // be used after Release().
                reader->ReleaseFile();
                reader->Release();
            }
            DestroyObject(bundle);
        }
        PersistentManagerTest::TearDown();
    }

    // Creates a bundle without registering it. The two names play different parts:
    // FindBundleByName() matches bundleName, while the duplicate-scene warning prints objectName.
    // Putting the bundle in m_Bundles hands its destruction to TearDown().
    AssetBundle* Bundle(const char* objectName, const char* bundleName, std::vector<const char*> dependencies = {})
    {
        AssetBundle* bundle = static_cast<AssetBundle*>(
            Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        bundle->SetName(objectName);
        bundle->m_AssetBundleName = SharedConstString(bundleName);
        for (const char* name : dependencies)
            bundle->m_Dependencies.push_back(SharedConstString(name));
        m_Bundles.push_back(bundle);
        return bundle;
    }

    // A scene bundle holding the paths, backed by an archive whose first node
    // has the name.
    AssetBundle* SceneBundle(const char* objectName, std::vector<const char*> scenePaths, const char* firstNode)
    {
        AssetBundle* bundle = Bundle(objectName, "");
        bundle->m_IsStreamedSceneAssetBundle = true;
        // The container keys are the scene paths. The entries stay at their defaults because scene
        // lookup is tested by path alone.
        for (const char* path : scenePaths)
            bundle->m_Container.emplace(path, AssetInfo());
        bundle->RebuildLookups();
        if (firstNode != nullptr)
        {
            // The file is named after the object, so two scene bundles in one test need different
            // object names to avoid overwriting each other's archive.
            const std::string archivePath = m_Temp.Join(std::string(objectName) + ".velto");
            ArchiveWriter writer;
            EXPECT_TRUE(writer.Begin(archivePath.c_str(), false));
            EXPECT_TRUE(writer.BeginBlock(false, kCompressionNone, 0, 65536));
            const char data[8] = {};
            EXPECT_TRUE(writer.AddData(data, sizeof(data)));
            // One node spans the whole eight-byte block. Its content doesn't matter, since the
            // expected paths depend only on the node's name.
            EXPECT_TRUE(writer.AddNode(firstNode, 4, 0, sizeof(data)));
            EXPECT_TRUE(writer.Finish(nullptr));
            ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
            EXPECT_EQ(reader->Open(archivePath.c_str(), 0), 0);
            bundle->SetArchive(reader);
        }
        return bundle;
    }

    // Fetched on each call instead of being stored, because TearDown() destroys the instance.
    static AssetBundleManager& Registry() { return AssetBundleManagerInstance(); }

    std::vector<AssetBundle*> m_Bundles;
};
} // namespace

// The mount directory is the node name plus a slash, with the extension dropped for the
// BuildPlayer name. "data.velto" yields no directory at all.
TEST(ArchiveMountPathTest, MountDirectoryFollowsTheFirstNodeName)
{
    EXPECT_EQ(ArchiveMountDirectory("CAB-1234abcd"), core::string("CAB-1234abcd/"));
    EXPECT_EQ(ArchiveMountDirectory("CustomAssetBundle-9"), core::string("CustomAssetBundle-9/"));
    EXPECT_EQ(ArchiveMountDirectory("BuildPlayer-Level1.sharedAssets"), core::string("BuildPlayer-Level1/"));
    EXPECT_EQ(ArchiveMountDirectory("data.velto"), core::string());
    EXPECT_EQ(ArchiveMountPath("CAB-1234abcd"), core::string("archive:/CAB-1234abcd/"));
}

// A bare name, a partial path without extension and the complete path all reach the same scene,
// but a difference in case defeats the match. The "unchanged" markers show that a failed request
// leaves both outputs as they were.
TEST_F(AssetBundleManagerTest, SceneNamesMatchExactBytesAndPathsAreNormalised)
{
    AssetBundle* bundle = SceneBundle("levels", {"Assets/Scenes/Level1.velto"}, "BuildPlayer-Level1.sharedAssets");
    Registry().RegisterBundle(*bundle);

    struct Case
    {
        const char* request;
        bool found;
    };
    for (const Case& c : {Case{"Level1", true}, Case{"level1", false}, Case{"Scenes/Level1", true},
                          Case{"Assets/Scenes/Level1.velto", true}, Case{"ASSETS/Scenes/Level1.VELTO", false},
                          Case{"Scenes/Level2", false}})
    {
        core::string scenePath("unchanged");
        core::string archivePath("unchanged");
        EXPECT_EQ(Registry().ResolveScenePath(c.request, scenePath, archivePath), c.found) << c.request;
        if (c.found)
        {
            EXPECT_EQ(scenePath, core::string("Assets/Scenes/Level1.velto")) << c.request;
            // The directory comes from the archive's first node and the file part is
            // "BuildPlayer-" plus the scene's base name. The two merely coincide here; a
            // "CAB-1234abcd" node gives "archive:/CAB-1234abcd/BuildPlayer-Level1".
            EXPECT_EQ(archivePath, core::string("archive:/BuildPlayer-Level1/BuildPlayer-Level1")) << c.request;
        }
        else
        {
            EXPECT_EQ(scenePath, core::string("unchanged")) << c.request;
            EXPECT_EQ(archivePath, core::string("unchanged")) << c.request;
        }
    }
}

TEST_F(AssetBundleManagerTest, UpperCasePathIsLookedUpUnchanged)
{
    // Complete paths are not normalised, so the upper-case spelling finds only
    // a bundle that registered that very text.
    AssetBundle* bundle = SceneBundle("upper", {"ASSETS/Scenes/Level1.VELTO"}, "CAB-1234abcd");
    Registry().RegisterBundle(*bundle);
    core::string scenePath;
    core::string archivePath;
    ASSERT_TRUE(Registry().ResolveScenePath("ASSETS/Scenes/Level1.VELTO", scenePath, archivePath));
    EXPECT_EQ(scenePath, core::string("ASSETS/Scenes/Level1.VELTO"));
    EXPECT_EQ(archivePath, core::string("archive:/CAB-1234abcd/BuildPlayer-Level1"));
}

// The scene is registered, yet without a first node there is no mount directory to build a path
// from, so the request fails and the archive path is not written.
TEST_F(AssetBundleManagerTest, SceneOfABundleWithoutArchiveNodesDoesNotResolve)
{
    AssetBundle* bundle = SceneBundle("bare", {"Assets/Scenes/Menu.velto"}, nullptr);
    Registry().RegisterBundle(*bundle);
    core::string scenePath;
    core::string archivePath("unchanged");
    EXPECT_FALSE(Registry().ResolveScenePath("Menu", scenePath, archivePath));
    EXPECT_EQ(archivePath, core::string("unchanged"));
}

TEST_F(AssetBundleManagerTest, SceneRegisteredTwiceKeepsItsFirstBundleAndWarns)
{
    AssetBundle* first = SceneBundle("first", {"Assets/Scenes/Level1.velto"}, "CAB-first");
    AssetBundle* second =
        SceneBundle("second", {"Assets/Scenes/Level1.velto", "Assets/Scenes/Level2.velto"}, "CAB-second");
    Registry().RegisterBundle(*first);
    // Capture starts after the first registration, so the count of one covers the second bundle
    // alone. Its Level1 clashes and its Level2 does not.
    ScopedLogCapture log;
    Registry().RegisterBundle(*second);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "Scene 'Assets/Scenes/Level1.velto' from AssetBundle 'second' is already registered "
                                 "with another AssetBundle 'first'.");

    core::string scenePath;
    core::string archivePath;
    ASSERT_TRUE(Registry().ResolveScenePath("Level1", scenePath, archivePath));
    EXPECT_EQ(archivePath, core::string("archive:/CAB-first/BuildPlayer-Level1"));
    ASSERT_TRUE(Registry().ResolveScenePath("Level2", scenePath, archivePath)) << "its other scenes still register";
    EXPECT_EQ(archivePath, core::string("archive:/CAB-second/BuildPlayer-Level2"));

    // Unregistering the later bundle leaves the first one's entries alone.
    Registry().UnregisterBundle(second);
    EXPECT_TRUE(Registry().ResolveScenePath("Level1", scenePath, archivePath));
    EXPECT_FALSE(Registry().ResolveScenePath("Level2", scenePath, archivePath));
    Registry().UnregisterBundle(first);
    EXPECT_FALSE(Registry().ResolveScenePath("Level1", scenePath, archivePath));
    // A null bundle is accepted; the test only needs this call to return.
    Registry().UnregisterBundle(nullptr);
}

TEST_F(AssetBundleManagerTest, BundlesByNameAreSortedAndALaterNameTwinReplacesTheFirst)
{
    AssetBundle* towers = Bundle("towers object", "towers");
    AssetBundle* audio = Bundle("audio object", "audio");
    AssetBundle* twin = Bundle("twin object", "towers");
    Registry().RegisterBundle(*towers);
    Registry().RegisterBundle(*audio);
    EXPECT_EQ(Registry().FindBundleByName("towers"), towers);
    EXPECT_EQ(Registry().FindBundleByName("audio"), audio);
    EXPECT_EQ(Registry().FindBundleByName("tower"), nullptr);
    Registry().RegisterBundle(*twin);
    EXPECT_EQ(Registry().FindBundleByName("towers"), twin);
    // Three registrations leave two entries, because the twin takes over the "towers" entry
    // instead of adding another.
    EXPECT_EQ(Registry().GetBundleCount(), 2u);
    // Removal goes by name, not by pointer: the entry already belongs to the twin, and
    // unregistering the replaced bundle still erases it.
    Registry().UnregisterBundle(towers);
    EXPECT_EQ(Registry().FindBundleByName("towers"), nullptr) << "either twin erases the name";
    EXPECT_EQ(Registry().FindBundleByName("audio"), audio);
}

namespace
{
// Two asset files and three bundles: "a" lists X with the range {X, Y, S, Z}
// and depends on "b"; "b" lists Z with {Z, W}; "c" (no dependency of "a")
// lists Y with {Y, Q}.
class AssetBundleClosureTest : public AssetBundleManagerTest
{
protected:
    void SetUp() override
    {
        AssetBundleManagerTest::SetUp();
        FakeStoredFile a;
        // The keys are the path IDs within the file, which InstanceIDForPath() uses below.
        a.objects[1] = AbmAsset::GetClassInfoStatic();
        a.objects[2] = AbmAsset::GetClassInfoStatic();
        a.objects[3] = AbmScript::GetClassInfoStatic();
        FakeStoredFile b;
        b.objects[1] = AbmAsset::GetClassInfoStatic();
        b.objects[2] = AbmAsset::GetClassInfoStatic();
        b.objects[3] = AbmAsset::GetClassInfoStatic();
        const std::string pathA = AddFile("a.assets", a);
        const std::string pathB = AddFile("b.assets", b);
        X = m_Manager->InstanceIDForPath(pathA.c_str(), 1);
        Y = m_Manager->InstanceIDForPath(pathA.c_str(), 2);
        S = m_Manager->InstanceIDForPath(pathA.c_str(), 3);
        // W is requested before Z although Z has the lower path ID, so request order differs from
        // the expected load order.
        W = m_Manager->InstanceIDForPath(pathB.c_str(), 2);
        Z = m_Manager->InstanceIDForPath(pathB.c_str(), 1);
        Q = m_Manager->InstanceIDForPath(pathB.c_str(), 3);

        AssetBundle* bundleA = Bundle("A", "a", {"b"});
        // Z is stored in b.assets but sits in this table too, which is how a closure starting in
        // "a" crosses into the other file.
        for (InstanceID id : {X, Y, S, Z})
            bundleA->m_PreloadTable.PushBack(PPtr<Object>(id));
        bundleA->m_Container.emplace("Assets/x.prefab", AbmInfo(0, 4, X));
        bundleA->RebuildLookups();
        AssetBundle* bundleB = Bundle("B", "b");
        for (InstanceID id : {Z, W})
            bundleB->m_PreloadTable.PushBack(PPtr<Object>(id));
        bundleB->m_Container.emplace("Assets/z.prefab", AbmInfo(0, 2, Z));
        bundleB->RebuildLookups();
        AssetBundle* bundleC = Bundle("C", "c");
        for (InstanceID id : {Y, Q})
            bundleC->m_PreloadTable.PushBack(PPtr<Object>(id));
        bundleC->m_Container.emplace("Assets/y.prefab", AbmInfo(0, 2, Y));
        bundleC->RebuildLookups();
        for (AssetBundle* bundle : m_Bundles)
            Registry().RegisterBundle(*bundle);
    }

    // The ID array is both input and output: it enters holding the seed and returns holding the
    // ordered closure. Only the bundles named in dependencies are offered as starting points.
    std::vector<InstanceID> Closure(std::vector<InstanceID> seed, std::vector<const char*> dependencies,
                                    bool onlyScripts)
    {
        std::vector<SharedConstString> names;
        for (const char* name : dependencies)
            names.push_back(SharedConstString(name));
        dynamic_array<InstanceID> ids;
        for (InstanceID id : seed)
            ids.PushBack(id);
        Registry().CollectPreloadClosure(nullptr, names, ids, onlyScripts, false);
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }

    InstanceID X = 0, Y = 0, S = 0, Z = 0, W = 0, Q = 0;
};
} // namespace

TEST_F(AssetBundleClosureTest, ExpandsThroughTheListingBundleAndItsDirectDependenciesInLoadOrder)
{
    // Scripts first, then file by file in path-ID order; Q is only reachable
    // through "c", which is nobody's dependency here.
    EXPECT_EQ(Closure({X}, {"a"}, false), (std::vector<InstanceID>{S, X, Y, Z, W}));
}

TEST_F(AssetBundleClosureTest, OnlyScriptsKeepsTheScripts)
{
    // S is not in the seed, so the ranges must be expanded before the other objects are filtered
    // out.
    EXPECT_EQ(Closure({X}, {"a"}, true), (std::vector<InstanceID>{S}));
}

TEST_F(AssetBundleClosureTest, LiveObjectsAreOrderedButNotExpanded)
{
    // Producing an object under X's own ID makes X count as loaded. Otherwise its slice would add
    // Y, S and Z to the result below.
    Object* live = Object::Produce(AbmAsset::GetClassInfoStatic(), X, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(live, nullptr);
    // W is in the table of "b" but has no container entry, so it adds nothing either. The seed {W,
    // X} is still reordered by file.
    EXPECT_EQ(Closure({W, X}, {"a", "b"}, false), (std::vector<InstanceID>{X, W}));
    // This object is not in m_Bundles, so the test destroys it itself.
    DestroyObject(live);
}

TEST_F(AssetBundleClosureTest, AnUnlistedObjectStaysWithoutExpansion)
{
    // Y appears in the table of "a", but only "c" lists it as an asset, and "c" is not passed. Q
    // is listed nowhere. Both stay, sorted so that a.assets precedes b.assets.
    EXPECT_EQ(Closure({Q, Y}, {"a", "b"}, false), (std::vector<InstanceID>{Y, Q}));
}
