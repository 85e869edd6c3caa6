// The persistent manager over files made by the serialized-file writer: what
// loads, repairs and wires up with the real reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

// What the last direct read of a ResourceImageProbe was handed: per image slot,
// whether there was one, its first bytes and whether it was 16-byte aligned.
struct ResourceImageSeen
{
    bool present[3] = {false, false, false};
    std::string start;
    bool aligned = false;
};
ResourceImageSeen s_ResourceImageSeen;

class ResourceImageProbe : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(ResourceImageProbe, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    ResourceImageProbe(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Value = 0;
};

template <typename TransferFunction>
void ResourceImageProbe::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead>)
    {
        s_ResourceImageSeen = ResourceImageSeen();
        for (int i = 0; i < 3; ++i)
            s_ResourceImageSeen.present[i] = transfer.m_ResourceImages[i] != nullptr;
        if (const void* image = transfer.m_ResourceImages[0])
        {
            s_ResourceImageSeen.start.assign(static_cast<const char*>(image), 8);
            s_ResourceImageSeen.aligned = reinterpret_cast<uintptr_t>(image) % 16 == 0;
        }
    }
}
VELTO_IMPLEMENT_TRANSFERS(ResourceImageProbe)
VELTO_IMPLEMENT_OBJECT_CLASS(ResourceImageProbe, "ResourceImageProbe", "", 9677, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterResourceImageProbe(&ResourceImageProbe::RegisterClass);

// A memory file system whose ".resG" files claim more bytes than they hold, as
// a side file cut short while it is read.
class ShortSideFileHandler : public MemoryFileSystem
{
public:
    ShortSideFileHandler()
        : MemoryFileSystem("shortread:")
    {
    }
    uint64_t Size(FileEntry& entry) override
    {
        const uint64_t size = MemoryFileSystem::Size(entry);
        const std::string path = entry.GetPath();
        return path.size() > 5 && path.compare(path.size() - 5, 5, ".resG") == 0 ? size + 16 : size;
    }
};

// The engine's add-component rules belong to a later module; the repair only
// needs a plain Transform attached.
Velto::Component* PmfAddPlainComponent(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    Velto::Component* component =
        static_cast<Velto::Component*>(Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

struct PmfAddPlainComponentService final : IAddComponentWithoutChecksService
{
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return PmfAddPlainComponent(gameObject, classInfo);
    }
};
PmfAddPlainComponentService s_PmfAddPlainComponentService;

class PersistentManagerFileTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        PersistentManagerTest::SetUp();
        // Files are read through the asynchronous reader; the manager stops it.
        AsyncReadManager::Initialize();
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
        AddComponentWithoutChecksServiceSlot().Register(&s_PmfAddPlainComponentService);
    }
    void TearDown() override
    {
        PersistentManagerTest::TearDown();
        AddComponentWithoutChecksServiceSlot().Register(nullptr);
    }

    // An object bound to (name, path ID) in the manager, to be written; it is
    // not persistent, so destroying it leaves the binding for the load.
    template <typename T>
    T* Source(const std::string& name, int64_t pathID)
    {
        const InstanceID id = m_Manager->InstanceIDForPath(m_Temp.Join(name).c_str(), pathID);
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), id, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Sources.emplace_back(object, pathID);
        return object;
    }

    // Writes the sources made for the file (all of them when none was made for
    // a file of its own).
    std::string WriteFile(const std::string& name)
    {
        const std::string path = m_Temp.Join(name);
        const bool ownFile = m_SourceFileNames.count(name) != 0;
        PersistentManagerReferenceMapper mapper(*m_Manager,
                                                m_Manager->IndexForPath(ownFile ? name.c_str() : path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& source : m_Sources)
        {
            auto file = m_SourceFiles.find(source.first);
            if (file == m_SourceFiles.end() ? !ownFile : file->second == name)
                writer.AddObject(source.second, *source.first);
        }
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return path;
    }

    // A source of a file named as the data names it (relative, remapped into
    // the temporary folder), so that other files may refer to it; written by
    // WriteFile(name) alone.
    template <typename T>
    T* SourceOfFile(const std::string& name, int64_t pathID)
    {
        if (m_SourceFileNames.insert(name).second)
            m_Manager->SetPathRemap(name.c_str(), m_Temp.Join(name).c_str());
        const InstanceID id = m_Manager->InstanceIDForPath(name.c_str(), pathID);
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), id, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Sources.emplace_back(object, pathID);
        m_SourceFiles[object] = name;
        return object;
    }

    // Writes the sources to the file, then destroys them: the next resolution
    // of their IDs reads the file.
    std::string WriteSources(const std::string& name)
    {
        const std::string path = WriteFile(name);
        DestroySources();
        return path;
    }

    void DestroySources()
    {
        for (const auto& source : m_Sources)
        {
            if (GameObject* gameObject = ObjectCast<GameObject>(source.first))
            {
                while (gameObject->GetComponentCount() != 0)
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            }
            if (Transform* transform = ObjectCast<Transform>(source.first))
                const_cast<dynamic_array<Transform*>&>(transform->GetChildren()).Clear();
        }
        for (const auto& source : m_Sources)
            DestroyObject(source.first);
        m_Sources.clear();
        m_SourceFiles.clear();
    }

    std::vector<std::pair<Object*, int64_t>> m_Sources;
    std::map<Object*, std::string> m_SourceFiles;
    std::set<std::string> m_SourceFileNames;
};
} // namespace

TEST_F(PersistentManagerFileTest, GameObjectLoadsWithItsTransformThroughAPlaceholder)
{
    GameObject* hero = Source<GameObject>("scene.assets", 1);
    Transform* transform = Source<Transform>("scene.assets", 2);
    hero->SetName("Hero");
    hero->AttachComponentNoNotify(transform);
    transform->SetSerializedTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    const InstanceID heroID = hero->GetInstanceID();
    const InstanceID transformID = transform->GetInstanceID();
    const std::string path = WriteSources("scene.assets");

    ScopedLogCapture log;
    GameObject* loaded = ObjectCast<GameObject>(ResolveInstanceID(heroID));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "Hero");
    EXPECT_TRUE(loaded->IsPersistent());
    ASSERT_EQ(loaded->GetComponentCount(), 1u);
    Transform* loadedTransform = ObjectCast<Transform>(loaded->GetComponentAtIndex(0));
    ASSERT_NE(loadedTransform, nullptr);
    EXPECT_EQ(loadedTransform->GetInstanceID(), transformID);
    EXPECT_EQ(FindInstanceIDInMemory(transformID), loadedTransform) << "activated with its referrer";
    EXPECT_EQ(loadedTransform->GetSerializedLocalPosition().y, 2.0f);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
}

// Damaged links between a scene and an asset file: the scene's root names a
// prefab's transform as its father, and the prefab's transform lists the root
// as its child. Each file's hierarchy keeps only its own transforms, so the
// asset file's unload can leave no scene transform under a freed father.
TEST_F(PersistentManagerFileTest, TransformLinksIntoAnotherFileAreDroppedOnLoad)
{
    GameObject* prefabObject = SourceOfFile<GameObject>("prefab.assets", 1);
    Transform* prefab = SourceOfFile<Transform>("prefab.assets", 2);
    prefabObject->AttachComponentNoNotify(prefab);
    GameObject* rootObject = SourceOfFile<GameObject>("level", 1);
    Transform* root = SourceOfFile<Transform>("level", 2);
    rootObject->AttachComponentNoNotify(root);
    GameObject* childObject = SourceOfFile<GameObject>("level", 3);
    Transform* child = SourceOfFile<Transform>("level", 4);
    childObject->AttachComponentNoNotify(child);
    prefab->AppendChildLink(root);
    root->AppendChildLink(child);
    const InstanceID prefabID = prefab->GetInstanceID();
    const InstanceID rootObjectID = rootObject->GetInstanceID();
    const InstanceID rootID = root->GetInstanceID();
    const InstanceID childID = child->GetInstanceID();
    WriteFile("prefab.assets");
    WriteFile("level");
    DestroySources();

    ScopedLogCapture log;
    ASSERT_NE(ResolveInstanceID(rootObjectID), nullptr);
    Transform* loadedRoot = ObjectCast<Transform>(ResolveInstanceID(rootID));
    Transform* loadedChild = ObjectCast<Transform>(ResolveInstanceID(childID));
    ASSERT_NE(loadedRoot, nullptr);
    ASSERT_NE(loadedChild, nullptr);
    EXPECT_EQ(loadedRoot->GetParent(), nullptr);
    EXPECT_EQ(loadedRoot->GetChildren().size(), 1u);
    EXPECT_EQ(loadedChild->GetParent(), loadedRoot) << "a link within the file stays";
    EXPECT_EQ(FindInstanceIDInMemory(prefabID), nullptr) << "the father in the other file is not even loaded";
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message,
              "Transform's parent is stored in another file; the transform is read as a root");
    EXPECT_EQ(log.Entries()[0].instanceID, rootID);

    Transform* loadedPrefab = ObjectCast<Transform>(ResolveInstanceID(prefabID));
    ASSERT_NE(loadedPrefab, nullptr);
    EXPECT_TRUE(loadedPrefab->GetChildren().empty());
    EXPECT_EQ(loadedRoot->GetParent(), nullptr);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[1].message, "CheckConsistency: Transform child can't be loaded");
    EXPECT_EQ(log.Entries()[1].instanceID, prefabID);
}

TEST_F(PersistentManagerFileTest, StoredGameObjectWithoutTransformIsRepairedOnLoad)
{
    GameObject* bare = Source<GameObject>("bare.assets", 1);
    bare->SetName("Bare");
    const InstanceID id = bare->GetInstanceID();
    WriteSources("bare.assets");

    ScopedLogCapture log;
    GameObject* loaded = ObjectCast<GameObject>(ResolveInstanceID(id));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), 1u);
    EXPECT_NE(ObjectCast<Transform>(loaded->GetComponentAtIndex(0)), nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Transform component could not be found on game object. Adding one!");
    EXPECT_EQ(log.Entries()[0].instanceID, id);
}

TEST_F(PersistentManagerFileTest, DestroyedLoadedObjectIsNoLongerLoadable)
{
    const InstanceID id = Source<GameObject>("gone.assets", 4)->GetInstanceID();
    const std::string path = WriteSources("gone.assets");
    ScopedLogCapture log; // the repair adds a Transform
    GameObject* loaded = ObjectCast<GameObject>(ResolveInstanceID(id));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetComponentCount(), 1u);
    EXPECT_TRUE(IsInstanceIDAvailable(id));

    Object* transform = loaded->GetComponentAtIndex(0);
    loaded->RemoveComponentAtIndex(0);
    DestroyObject(transform);
    DestroyObject(loaded);
    EXPECT_FALSE(IsInstanceIDAvailable(id));
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    EXPECT_EQ(ResolveInstanceID(m_Manager->InstanceIDForPath(path.c_str(), 4)), nullptr)
        << "the stored copy is never read again";
}

TEST_F(PersistentManagerFileTest, TooNewFileGivesTheVersionMessage)
{
    Source<GameObject>("new.assets", 1);
    const std::string path = WriteSources("new.assets");
    std::string bytes = ReadTextFile(path);
    bytes[11] = 18; // the big-endian version word of the header
    WriteTextFile(path, bytes);
    EXPECT_TRUE(m_Manager->LoadWholeFile(path.c_str()));
    EXPECT_STREQ(m_Manager->LoadErrorMessage(path.c_str()).c_str(),
                 ("Failed to load '" + path +
                  "' because its serialized file version is higher than what this version of Velto supports.")
                     .c_str());
}

TEST_F(PersistentManagerFileTest, GlobalManagersLoadFromTheSettingsFileAndNeedPreloadData)
{
    TagManager* tags = Source<TagManager>("globalgamemanagers", 3);
    tags->RegisterTag(20000, "Enemy");
    const std::string settings = WriteSources("globalgamemanagers");
    ResolveManagerClasses();

    const core::string error = LoadGlobalManagerAssets(
        settings.c_str(), m_Temp.Join("globalgamemanagers.assets").c_str(), 1u << kTagManagerSlot);
    EXPECT_STREQ(error.c_str(), "PreloadData is missing. It should always be there.");
    TagManager* loaded = static_cast<TagManager*>(GetManagerFromTable(kTagManagerSlot));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->TagFromName("Enemy"), 20000);
    SetManagerInTable(kTagManagerSlot, nullptr);
}

TEST_F(PersistentManagerFileTest, SideFilesAreReadAsResourceImagesAndHandedToDirectReads)
{
    const InstanceID id = Source<ResourceImageProbe>("level.assets", 1)->GetInstanceID();
    const std::string path = WriteSources("level.assets");
    WriteTextFile(path + ".resG", "GPUBYTES-and-the-rest");

    ScopedLogCapture log;
    s_ResourceImageSeen = ResourceImageSeen();
    ASSERT_NE(ResolveInstanceID(id), nullptr);
    EXPECT_TRUE(s_ResourceImageSeen.present[0]);
    EXPECT_EQ(s_ResourceImageSeen.start, "GPUBYTES");
    EXPECT_TRUE(s_ResourceImageSeen.aligned);
    EXPECT_FALSE(s_ResourceImageSeen.present[1]) << "no .res file";
    EXPECT_FALSE(s_ResourceImageSeen.present[2]) << "the streamed slot stays empty";
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(PersistentManagerFileTest, ASideFileThatReadsShortIsReportedAndNotHandedOn)
{
    ShortSideFileHandler handler;
    ASSERT_TRUE(FileSystemInstance()->Mount(&handler));
    struct Unmount
    {
        ShortSideFileHandler& handler;
        ~Unmount() { FileSystemInstance()->Unmount(&handler); }
    } unmount{handler};
    Source<ResourceImageProbe>("short.assets", 1);
    const std::string local = WriteSources("short.assets");
    const std::string bytes = ReadTextFile(local);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), core::string("shortread:/short.assets")));
    ASSERT_TRUE(WriteBytesToFile("GPUBYTES", 8, core::string("shortread:/short.assets.resG")));
    ASSERT_TRUE(WriteBytesToFile("CPUBYTES", 8, core::string("shortread:/short.assets.res")));

    SerializedFileOpenRequest request;
    request.realPath = "shortread:/short.assets";
    request.withResourceImages = true;
    SerializedFileReader* reader = nullptr;
    {
        ScopedLogCapture log;
        EXPECT_EQ(OpenSerializedFileForManager(request, reader), 0);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Resource image couldn't be loaded completely"});
    }
    ASSERT_NE(reader, nullptr);
    auto* probe = static_cast<ResourceImageProbe*>(
        Object::Produce(ResourceImageProbe::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_ResourceImageSeen = ResourceImageSeen();
    reader->ReadObject(1, kSerializedFileReadDirect, false, *probe);
    EXPECT_FALSE(s_ResourceImageSeen.present[0]) << "a partial image is never handed to a read";
    EXPECT_TRUE(s_ResourceImageSeen.present[1]);
    DestroyObject(probe);
    reader->Release();
}
