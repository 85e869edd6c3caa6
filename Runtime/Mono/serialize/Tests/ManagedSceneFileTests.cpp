// A script component in a file made by the serialized-file writer, loaded
// through the persistent manager: every kind of field comes back, and the data
// still loads after the script's class gained a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sched.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// The path IDs the tolerant reader read since the last clear.
std::vector<int64_t> s_TolerantReads;
// Every read by path ID since the last clear (a load may run on the loading
// thread, one read at a time under the manager's lock).
std::map<int64_t, int> s_Reads;

// The manager's own reader for everything but the reads, which go through a
// second open of the same file so the back end that ran can be seen.
class BackEndRecordingReader final : public SerializedFileReader
{
public:
    BackEndRecordingReader(SerializedFileReader& inner, SerializedFile& file)
        : m_Inner(inner)
        , m_File(file)
    {
    }
    size_t GetExternalCount() const override { return m_Inner.GetExternalCount(); }
    core::string GetExternalPath(size_t index) const override { return m_Inner.GetExternalPath(index); }
    bool HasObject(int64_t pathID) const override { return m_Inner.HasObject(pathID); }
    const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const override { return m_Inner.GetClassOfObject(pathID); }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const override { m_Inner.ListProducibleObjects(out); }
    bool GetObjectInfo(int64_t pathID, SerializedObjectInfo& out) const override
    {
        return m_Inner.GetObjectInfo(pathID, out);
    }
    void ReadObject(int64_t pathID, int32_t mode, bool persistent, Object& object) override
    {
        bool tolerant = false;
        m_File.ReadObject(pathID, mode, persistent, nullptr, &tolerant, object);
        ++s_Reads[pathID];
        if (tolerant)
            s_TolerantReads.push_back(pathID);
    }
    void Release() override
    {
        m_Inner.Release();
        m_File.Release();
        delete this;
    }

private:
    ~BackEndRecordingReader() = default;

    SerializedFileReader& m_Inner;
    SerializedFile& m_File;
};

int32_t OpenRecordingBackEnds(const SerializedFileOpenRequest& request, SerializedFileReader*& out)
{
    SerializedFileReader* inner = nullptr;
    const int32_t result = OpenSerializedFileForManager(request, inner);
    if (result != SerializedFile::kOpened)
        return result;
    auto* file = new SerializedFile(kMemSerialization);
    if (file->Open(request.realPath.c_str(), nullptr, 7168, request.options, uint32_t(request.offset),
                   request.length) != SerializedFile::kOpened)
    {
        file->Release();
        inner->Release();
        return SerializedFile::kInvalid;
    }
    out = new BackEndRecordingReader(*inner, *file);
    return result;
}

class ManagedSceneFileTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        EnsureManagedTestWorld();
        AsyncReadManager::Initialize();
        m_Manager = CreatePersistentManager();
        m_Manager->SetFileOpener(&OpenRecordingBackEnds);
        s_TolerantReads.clear();
    }
    void TearDown() override
    {
        PreloadQueue::Shutdown();
        m_Manager->FinishPendingObjects();
        for (InstanceID id : m_Loaded)
        {
            Object* object = FindInstanceIDInMemory(id);
            if (GameObject* gameObject = ObjectCast<GameObject>(object))
            {
                while (gameObject->GetComponentCount() != 0)
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            }
        }
        for (InstanceID id : m_Loaded)
        {
            if (Object* object = FindInstanceIDInMemory(id))
                DestroyObject(object);
        }
        DestroyPersistentManager();
    }

    template <typename T>
    T* Source(int64_t pathID)
    {
        const InstanceID id = m_Manager->InstanceIDForPath(m_Temp.Join(m_File).c_str(), pathID);
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), id, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Sources.emplace_back(object, pathID);
        m_Loaded.push_back(id);
        return object;
    }

    GameObject* SourceGameObject(const char* name, int64_t pathID)
    {
        GameObject* gameObject = Source<GameObject>(pathID);
        gameObject->SetName(name);
        gameObject->AttachComponentNoNotify(Source<Transform>(pathID + 1));
        return gameObject;
    }

    // Writes the sources with their type trees and destroys them, so that the
    // next resolution of their IDs reads the file.
    void WriteSources(int64_t scriptPathID)
    {
        const std::string path = m_Temp.Join(m_File);
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& source : m_Sources)
        {
            const bool isBehaviour = ObjectCast<::MonoBehaviour>(source.first) != nullptr;
            writer.AddObject(source.second, *source.first,
                             isBehaviour ? SerializedScriptType{0, scriptPathID} : SerializedScriptType{-1, 0});
        }
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(writer.Write(bytes));
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (const auto& source : m_Sources)
        {
            if (GameObject* gameObject = ObjectCast<GameObject>(source.first))
            {
                while (gameObject->GetComponentCount() != 0)
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            }
        }
        for (const auto& source : m_Sources)
            DestroyObject(source.first);
        m_Sources.clear();
    }

    PersistentManager* m_Manager = nullptr;
    std::string m_File;
    std::vector<std::pair<Object*, int64_t>> m_Sources;
    std::vector<InstanceID> m_Loaded;
};

// Both classes hold the old class's fields at the same names; the grown one
// also has "added".
template <typename Script>
void ExpectStoredFields(Script& fields, InstanceID targetID)
{
    EXPECT_EQ(fields.count, 12);
    EXPECT_EQ(fields.speed, 2.5f);
    EXPECT_EQ(Utf8OfScriptString(fields.title.Get()), "gate");
    ASSERT_NE(fields.path.Get(), nullptr);
    ASSERT_EQ(fields.path->Count(), 2);
    EXPECT_EQ((*fields.path)[1].y, 5.0f);
    EXPECT_EQ((*fields.path)[1].z, 6.0f);
    ASSERT_NE(fields.nested.Get(), nullptr);
    EXPECT_EQ(fields.nested->level, 3);
    EXPECT_EQ(Utf8OfScriptString(fields.nested->label.Get()), "inner");
    ASSERT_NE(fields.target.Get(), nullptr);
    EXPECT_EQ(InstanceIDOfScriptObject(fields.target.Get()), targetID);
}

TEST_F(ManagedSceneFileTest, ScriptComponentLoadsEveryFieldAndStillLoadsAfterItsClassGainsAField)
{
    for (const char* loadedClass : {"SceneScript", "SceneScriptGrown"})
    {
        SCOPED_TRACE(loadedClass);
        m_File = std::string(loadedClass) + ".assets";
        GameObject* holder = SourceGameObject("Holder", 1);
        GameObject* target = SourceGameObject("Target", 3);
        MonoScript* script = Source<MonoScript>(5);
        script->Init(core::string(), "SceneScript", "", "Assembly - Fields.dll", false);
        script->RebuildScriptCache();
        auto* behaviour = Source<::MonoBehaviour>(6);
        holder->AttachComponentNoNotify(behaviour);
        behaviour->SetScript(script->GetInstanceID());
        ASSERT_NE(behaviour->GetInstance(), nullptr);

        auto* fields = reinterpret_cast<FieldScripts::SceneScript*>(behaviour->GetInstance());
        fields->count = 12;
        fields->speed = 2.5f;
        fields->title = System::String::New("gate");
        fields->path = New<System::Collections::Generic::List<VeltoEngine::Vector3>>();
        fields->path->Add(VeltoEngine::Vector3{1.0f, 2.0f, 3.0f});
        fields->path->Add(VeltoEngine::Vector3{4.0f, 5.0f, 6.0f});
        fields->nested = New<FieldScripts::SceneNested>();
        fields->nested->level = 3;
        fields->nested->label = System::String::New("inner");
        fields->target =
            Ref<VeltoEngine::Object>::FromObject(ScriptObjectForInstanceID(target->GetInstanceID(), false));
        ASSERT_NE(fields->target.Get(), nullptr);
        // The stored script names the class the game now has; the component's
        // data is the old class's, with its type tree.
        script->Init(core::string(), loadedClass, "", "Assembly - Fields.dll", false);
        const InstanceID behaviourID = behaviour->GetInstanceID();
        const InstanceID targetID = target->GetInstanceID();
        WriteSources(5);

        ScopedLogCapture log;
        s_TolerantReads.clear();
        auto* loaded = ObjectCast<::MonoBehaviour>(ResolveInstanceID(behaviourID));
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(loaded->GetInstance(), nullptr);
        EXPECT_STREQ(loaded->ScriptClassName(), loadedClass);
        // The stored tree is compared with the script's own layout: the same
        // class reads directly from the first load on, the grown one tolerantly.
        const bool readTolerantly =
            std::find(s_TolerantReads.begin(), s_TolerantReads.end(), 6) != s_TolerantReads.end();
        if (std::string(loadedClass) == "SceneScript")
        {
            EXPECT_FALSE(readTolerantly);
            ExpectStoredFields(*reinterpret_cast<FieldScripts::SceneScript*>(loaded->GetInstance()), targetID);
        }
        else
        {
            auto& grown = *reinterpret_cast<FieldScripts::SceneScriptGrown*>(loaded->GetInstance());
            ExpectStoredFields(grown, targetID);
            EXPECT_EQ(grown.added, 7) << "a field the data lacks keeps its initial value";
            EXPECT_TRUE(readTolerantly);
        }
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    }
}
// A script component whose field names a script component stored after it in
// the same file: the load reads the later one on demand, so the reference
// comes back instead of null (the later component had no instance yet).
TEST_F(ManagedSceneFileTest, AReferenceToAScriptComponentLaterInTheFileResolvesWhileLoading)
{
    m_File = "Forward.assets";
    GameObject* holder = SourceGameObject("Holder", 1);
    GameObject* target = SourceGameObject("Target", 3);
    MonoScript* script = Source<MonoScript>(5);
    script->Init(core::string(), "SceneScript", "", "Assembly - Fields.dll", false);
    script->RebuildScriptCache();
    auto* first = Source<::MonoBehaviour>(6);
    holder->AttachComponentNoNotify(first);
    first->SetScript(script->GetInstanceID());
    auto* later = Source<::MonoBehaviour>(7);
    target->AttachComponentNoNotify(later);
    later->SetScript(script->GetInstanceID());
    ASSERT_NE(first->GetInstance(), nullptr);
    ASSERT_NE(later->GetInstance(), nullptr);
    reinterpret_cast<FieldScripts::SceneScript*>(later->GetInstance())->count = 5;
    // The later component refers back to the first: reading it on demand must
    // not read the first again.
    reinterpret_cast<FieldScripts::SceneScript*>(later->GetInstance())->target =
        Ref<VeltoEngine::Object>::FromObject(ScriptObjectForInstanceID(first->GetInstanceID(), false));
    reinterpret_cast<FieldScripts::SceneScript*>(first->GetInstance())->target =
        Ref<VeltoEngine::Object>::FromObject(ScriptObjectForInstanceID(later->GetInstanceID(), false));
    const InstanceID firstID = first->GetInstanceID();
    const InstanceID laterID = later->GetInstanceID();
    WriteSources(5);

    ScopedLogCapture log;
    // Read as the loader reads a scene: in file order, on the loading path.
    auto* loadedFirst = ObjectCast<::MonoBehaviour>(m_Manager->ReadObjectByInstanceID(firstID));
    ASSERT_NE(loadedFirst, nullptr);
    auto& firstFields = *reinterpret_cast<FieldScripts::SceneScript*>(loadedFirst->GetInstance());
    ASSERT_NE(firstFields.target.Get(), nullptr);
    EXPECT_EQ(InstanceIDOfScriptObject(firstFields.target.Get()), laterID);
    auto* loadedLater = ObjectCast<::MonoBehaviour>(m_Manager->ReadObjectByInstanceID(laterID));
    ASSERT_NE(loadedLater, nullptr);
    auto& laterFields = *reinterpret_cast<FieldScripts::SceneScript*>(loadedLater->GetInstance());
    EXPECT_EQ(laterFields.count, 5);
    ASSERT_NE(laterFields.target.Get(), nullptr);
    EXPECT_EQ(InstanceIDOfScriptObject(laterFields.target.Get()), firstID);
    m_Manager->FinishPendingObjects();
    EXPECT_TRUE(log.Errors().empty());
}

// The script is bound before the read, when the holder is not known yet; a
// script asset class named by a component on a game object is still refused
// once the read has named the game object.
TEST_F(ManagedSceneFileTest, AScriptAssetClassOnAGameObjectIsRefusedAfterTheRead)
{
    m_File = "Asset.assets";
    GameObject* holder = SourceGameObject("Holder", 1);
    MonoScript* script = Source<MonoScript>(5);
    script->Init(core::string(), "SceneScript", "", "Assembly - Fields.dll", false);
    script->RebuildScriptCache();
    auto* behaviour = Source<::MonoBehaviour>(6);
    holder->AttachComponentNoNotify(behaviour);
    behaviour->SetScript(script->GetInstanceID());
    script->Init(core::string(), "LoadedAsset", "", "Assembly - Fields.dll", false);
    const InstanceID behaviourID = behaviour->GetInstanceID();
    WriteSources(5);

    auto* loaded = ObjectCast<::MonoBehaviour>(ResolveInstanceID(behaviourID));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->GetGameObject(), nullptr);
    EXPECT_EQ(loaded->GetInstance(), nullptr);
    EXPECT_EQ(loaded->GetScript(), 0);
}

// Damaged data: each component's stored script field names the next
// component. The read takes only a stored script on demand, so reading the
// first reads neither of the others early, and none gets a script.
TEST_F(ManagedSceneFileTest, AScriptFieldNamingAnotherComponentReadsNothingOnDemand)
{
    m_File = "Chain.assets";
    std::vector<::MonoBehaviour*> links;
    for (int64_t pathID : {1, 3, 5})
    {
        GameObject* holder = SourceGameObject("Link", pathID);
        links.push_back(Source<::MonoBehaviour>(10 + pathID));
        holder->AttachComponentNoNotify(links.back());
    }
    std::vector<InstanceID> ids;
    for (::MonoBehaviour* link : links)
        ids.push_back(link->GetInstanceID());
    links[0]->SetScriptBeforeRead(ids[1], nullptr);
    links[1]->SetScriptBeforeRead(ids[2], nullptr);
    links[2]->SetScriptBeforeRead(ids[0], nullptr);
    WriteSources(0);

    ScopedLogCapture log;
    auto* first = ObjectCast<::MonoBehaviour>(m_Manager->ReadObjectByInstanceID(ids[0]));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Manager->FindReadObject(ids[1]), nullptr);
    EXPECT_EQ(m_Manager->FindReadObject(ids[2]), nullptr);
    EXPECT_EQ(first->GetScript(), 0);
    EXPECT_EQ(first->GetInstance(), nullptr);
    // The next one read on its own reads the last no earlier either, and
    // the file's report is not repeated.
    auto* second = ObjectCast<::MonoBehaviour>(m_Manager->ReadObjectByInstanceID(ids[1]));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetScript(), 0);
    EXPECT_EQ(m_Manager->FindReadObject(ids[2]), nullptr);
    m_Manager->FinishPendingObjects();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("is not a script (path ID 13, class MonoBehaviour)"), std::string::npos)
        << log.Errors()[0];
}

// Outside data: a level whose object table names no script, of script
// components each with a field naming the next. Each one is read on demand
// when the one before names it; were those reads nested, they would go as
// deep as the chain, past the loading thread's stack, and were a reference met
// inside such a read simply left null, every other link would load unbound.
// The same level with its scripts in the table reads nothing on demand. The
// level loads on the loading thread with every component read once and every
// link naming the next component.
TEST_F(ManagedSceneFileTest, AFieldChainOfScriptComponentsLoadsOnTheLoadingThreadReadingEachOnce)
{
    constexpr int kLinks = 2000;
    constexpr int64_t kFirstPathID = 10;
    for (const bool tableNamesScript : {false, true})
    {
        SCOPED_TRACE(tableNamesScript ? "the object table names the script" : "the object table names no script");
        m_File = tableNamesScript ? "level1" : "level0";
        MonoScript* script = Source<MonoScript>(1);
        script->Init(core::string(), "SceneScript", "", "Assembly - Fields.dll", false);
        script->RebuildScriptCache();
        std::vector<::MonoBehaviour*> links;
        for (int i = 0; i < kLinks; ++i)
        {
            GameObject* holder = SourceGameObject("Link", kFirstPathID + 3 * i);
            links.push_back(Source<::MonoBehaviour>(kFirstPathID + 3 * i + 2));
            holder->AttachComponentNoNotify(links.back());
            links.back()->SetScript(script->GetInstanceID());
            ASSERT_NE(links.back()->GetInstance(), nullptr);
        }
        for (int i = 0; i + 1 < kLinks; ++i)
        {
            reinterpret_cast<FieldScripts::SceneScript*>(links[static_cast<size_t>(i)]->GetInstance())->target =
                Ref<VeltoEngine::Object>::FromObject(
                    ScriptObjectForInstanceID(links[static_cast<size_t>(i) + 1]->GetInstanceID(), false));
        }
        WriteSources(tableNamesScript ? 1 : 0);
        const std::string levelPath = m_Temp.Join(m_File);

        // Script components other tests of this program left alive.
        dynamic_array<Object*> before;
        FindObjectsOfType(::MonoBehaviour::GetClassInfoStatic(), before, false);
        const std::set<Object*> earlier(before.begin(), before.end());

        s_Reads.clear();
        ScopedLogCapture log;
        LoadSceneOperation* operation =
            new LoadSceneOperation(nullptr, levelPath.c_str(), "", LoadSceneOperation::kLoadAdditive, false);
        PreloadQueue::Instance().Add(*operation);
        PumpLoadQueue();
        while (operation->GetStatus() == PreloadManagerOperation::kStatusQueued)
            sched_yield();
        for (int pump = 0; pump < 10 && !operation->IsDone(); ++pump)
            PumpLoadQueue();
        ASSERT_TRUE(operation->IsDone());
        operation->Release();
        EXPECT_TRUE(log.Errors().empty()) << log.Errors()[0];

        for (int i = 0; i < kLinks; ++i)
            EXPECT_EQ(s_Reads[kFirstPathID + 3 * i + 2], 1) << i;
        // The scene's objects took instance IDs of their own.
        dynamic_array<Object*> all;
        FindObjectsOfType(::MonoBehaviour::GetClassInfoStatic(), all, false);
        std::vector<Object*> found;
        for (Object* object : all)
        {
            if (earlier.count(object) == 0)
                found.push_back(object);
        }
        ASSERT_EQ(found.size(), static_cast<size_t>(kLinks));
        std::map<InstanceID, InstanceID> targets;
        for (Object* object : found)
        {
            auto* link = static_cast<::MonoBehaviour*>(object);
            ASSERT_NE(link->GetInstance(), nullptr);
            auto* target = reinterpret_cast<FieldScripts::SceneScript*>(link->GetInstance())->target.Get();
            targets[link->GetInstanceID()] = target != nullptr ? InstanceIDOfScriptObject(target) : 0;
        }
        // Every reference names another link, none twice, and all but the
        // last link's are bound.
        std::map<InstanceID, int> named;
        int bound = 0;
        for (const auto& entry : targets)
        {
            if (entry.second == 0)
                continue;
            ++bound;
            EXPECT_NE(entry.second, entry.first);
            EXPECT_EQ(targets.count(entry.second), 1u);
            EXPECT_EQ(++named[entry.second], 1);
        }
        EXPECT_EQ(bound, kLinks - 1);
        for (Object* object : found)
        {
            if (GameObject* holder = static_cast<::MonoBehaviour*>(object)->GetGameObject())
            {
                m_Loaded.push_back(holder->GetInstanceID());
                for (size_t i = 0; i < holder->GetComponentCount(); ++i)
                    m_Loaded.push_back(holder->GetComponentAtIndex(i)->GetInstanceID());
            }
        }
    }
}
} // namespace
