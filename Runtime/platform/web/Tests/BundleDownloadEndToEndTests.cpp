// A bundle built with the writers, served over loopback HTTP, downloaded through
// WWW into a streamed bundle download, loaded, instantiated and unloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/assetbundles/UnloadAssetBundle.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/platform/web/WWWBundles.h"
#include "Runtime/platform/web/iPhoneWWW.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
const TestClassRegistration s_RegisterBundleE2EAssetBundle(&AssetBundle::RegisterClass);

Velto::Component* BundleE2EAddPlainComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    Velto::Component* component =
        static_cast<Velto::Component*>(Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

struct BundleE2EAddPlainComponentService final : IAddComponentWithoutChecksService
{
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return BundleE2EAddPlainComponent(gameObject, classInfo);
    }
};
BundleE2EAddPlainComponentService s_BundleE2EAddPlainComponentService;

class BundleDownloadEndToEndTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureTransformTestEnvironment();
        PersistentManagerTest::SetUp();
        AsyncReadManager::Initialize();
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
        AddComponentWithoutChecksServiceSlot().Register(&s_BundleE2EAddPlainComponentService);
        ASSERT_TRUE(m_Server.IsRunning());
        InstallPlatformWebRequests();
        InstallStreamedBundleDownloads();
    }
    void TearDown() override
    {
        SetCreateWWWFunction(nullptr);
        SetWWWBundleDownloadFactory(nullptr);
        ReleaseRunningStreamedBundleDownloads();
        DestroyAssetBundleManager();
        PersistentManagerTest::TearDown();
        AddComponentWithoutChecksServiceSlot().Register(nullptr);
    }

    template <typename T>
    T* Source(const char* path, int64_t pathID)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), m_Manager->InstanceIDForPath(path, pathID),
                                                    kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Sources.emplace_back(object, pathID);
        return object;
    }

    // The serialized file of the sources, as it will be named inside the bundle.
    std::string WriteSources(const char* path)
    {
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path, true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& source : m_Sources)
            writer.AddObject(source.second, *source.first);
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        for (const auto& source : m_Sources)
            DestroyObject(source.first);
        m_Sources.clear();
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    std::string MakeArchive(const std::string& node, const std::string& data)
    {
        const std::string path = m_Temp.Join("bundle.velto");
        ArchiveWriter writer;
        EXPECT_TRUE(writer.Begin(path.c_str(), false));
        EXPECT_TRUE(writer.BeginBlock(false, kCompressionLz4, 0, 65536));
        EXPECT_TRUE(writer.AddData(data.data(), data.size()));
        EXPECT_TRUE(writer.AddNode(node.c_str(), 4, 0, data.size()));
        EXPECT_TRUE(writer.Finish(nullptr));
        core::string bytes;
        EXPECT_TRUE(ReadFileToString(bytes, core::string(path.c_str())));
        return std::string(bytes.begin(), bytes.end());
    }

    LoopbackHttpServer m_Server;
    std::vector<std::pair<Object*, int64_t>> m_Sources;
};

TEST_F(BundleDownloadEndToEndTest, DownloadedPrefabInstantiatesAndUnloadingRemovesEverything)
{
    const char* kFile = "archive:/CAB-e2e0/CAB-e2e0";
    AssetBundle* stored = Source<AssetBundle>(kFile, 1);
    GameObject* hero = Source<GameObject>(kFile, 2);
    Transform* transform = Source<Transform>(kFile, 3);
    hero->SetName("Hero");
    hero->AttachComponentNoNotify(transform);
    stored->m_RuntimeCompatibility = 1;
    AssetInfo info;
    info.asset = PPtr<Object>(hero->GetInstanceID());
    stored->m_Container.emplace("assets/hero.prefab", info);
    const InstanceID heroID = hero->GetInstanceID();
    const InstanceID transformID = transform->GetInstanceID();
    LoopbackResponse response;
    response.body = MakeArchive("CAB-e2e0", WriteSources(kFile));
    m_Server.Serve("/hero.bundle", response);

    WWW* www = CreateWWW(m_Server.Url("/hero.bundle").c_str(), nullptr, 0, WWWRequestHeaders(), false, Hash128{}, 0);
    ASSERT_NE(www, nullptr);
    www->WaitUntilDone();
    EXPECT_EQ(std::string(www->GetError().c_str()), "");
    AssetBundle* bundle = AssetBundleFromWWW(www);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(AssetBundleFromWWW(www), bundle);
    www->Release();

    const core::string folder = bundle->GetDataFolder();
    EXPECT_TRUE(DirectoryExists(folder));
    GameObject* prefab = ObjectCast<GameObject>(ResolveInstanceID(heroID));
    ASSERT_NE(prefab, nullptr);
    EXPECT_STREQ(prefab->GetName(), "Hero");
    GameObject* clone = ObjectCast<GameObject>(CloneObject(*prefab));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, prefab);
    ASSERT_EQ(clone->GetComponentCount(), 1u);

    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(FindInstanceIDInMemory(heroID), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(transformID), nullptr);
    EXPECT_FALSE(m_Manager->IsFileOpen(kFile));
    EXPECT_FALSE(FileExists(kFile));
    EXPECT_FALSE(DirectoryExists(folder));
    // The instance is the scene's, not the bundle's.
    EXPECT_STREQ(clone->GetName(), "Hero(Clone)");
    DestroyTransformObject(clone);
}
} // namespace
