#pragma once
// An in-memory stand-in for serialized files: the test describes each file
// (its open result, external references and stored objects) by its real path;
// the opener serves the description when the manager opens that path. The
// files themselves exist on disk, empty, so that the manager finds them.
#include <map>
#include <string>
#include <vector>

#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Transform.h"

// One stored object: its class (or an unregistered class ID) and the
// references its data holds.
struct FakeStoredObject
{
    FakeStoredObject() = default;
    FakeStoredObject(const RuntimeClassInfo* storedClass) // NOLINT: a bare class is the common case
        : classInfo(storedClass)
    {
    }
    const RuntimeClassInfo* classInfo = nullptr;
    int32_t classID = 0;
    std::vector<LocalObjectRef> refs;
    // The read dereferences its first reference, as a careless transfer would.
    bool dereferences = false;
    // The stored script of a script component (path ID 0: none).
    LocalObjectRef script;
    // The read needs the object of its first reference read at once, as a
    // script field naming a script component does.
    bool needsFirstAtOnce = false;
    // The read asks for its first reference as the script it stores, as a
    // script component's transfer does.
    bool needsFirstAsScript = false;
};

struct FakeStoredFile
{
    int32_t openResult = 0;
    std::vector<std::string> externals;
    std::map<int64_t, FakeStoredObject> objects;
};

// What a read does to the object: set by the tests that define the classes.
using FakeObjectReader = void (*)(Object& object, const FakeStoredObject& stored, int32_t mode);

class FakeSerializedFile final : public SerializedFileReader
{
public:
    explicit FakeSerializedFile(const FakeStoredFile& stored)
        : m_Stored(stored)
    {
    }
    size_t GetExternalCount() const override { return m_Stored.externals.size(); }
    core::string GetExternalPath(size_t index) const override
    {
        return core::string(m_Stored.externals[index].c_str());
    }
    bool HasObject(int64_t pathID) const override { return m_Stored.objects.count(pathID) != 0; }
    const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const override
    {
        auto found = m_Stored.objects.find(pathID);
        return found != m_Stored.objects.end() ? found->second.classInfo : nullptr;
    }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const override
    {
        for (const auto& object : m_Stored.objects)
        {
            if (object.second.classInfo != nullptr && !object.second.classInfo->IsAbstract())
                out.PushBack(object.first);
        }
    }
    bool GetObjectInfo(int64_t pathID, SerializedObjectInfo& out) const override
    {
        auto found = m_Stored.objects.find(pathID);
        if (found == m_Stored.objects.end())
            return false;
        out.classInfo = found->second.classInfo;
        out.classID = found->second.classInfo != nullptr ? found->second.classInfo->m_ClassID : found->second.classID;
        out.script = found->second.script;
        return true;
    }
    void ReadObject(int64_t pathID, int32_t mode, bool, Object& object) override
    {
        auto found = m_Stored.objects.find(pathID);
        if (found != m_Stored.objects.end() && Reader() != nullptr)
            Reader()(object, found->second, mode);
    }
    static FakeObjectReader& Reader()
    {
        static FakeObjectReader s_Reader = nullptr;
        return s_Reader;
    }
    void Release() override { delete this; }

private:
    FakeStoredFile m_Stored;
};

struct FakeFileStore
{
    static std::map<std::string, FakeStoredFile>& Files()
    {
        static std::map<std::string, FakeStoredFile> s_Files;
        return s_Files;
    }
    static std::vector<SerializedFileOpenRequest>& Requests()
    {
        static std::vector<SerializedFileOpenRequest> s_Requests;
        return s_Requests;
    }
    static int32_t Open(const SerializedFileOpenRequest& request, SerializedFileReader*& out)
    {
        Requests().push_back(request);
        out = nullptr;
        auto found = Files().find(request.realPath.c_str());
        if (found == Files().end())
            return -1;
        if (found->second.openResult == 0)
            out = new FakeSerializedFile(found->second);
        return found->second.openResult;
    }
};

// A fresh persistent manager, installed into the object model, with the fake
// opener; files are described with AddFile.
class PersistentManagerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        EnsureObjectModelForTests();
        FakeFileStore::Files().clear();
        FakeFileStore::Requests().clear();
        m_Manager = CreatePersistentManager();
        m_Manager->SetFileOpener(&FakeFileStore::Open);
    }
    void TearDown() override
    {
        // Every manager starts its IDs at 2 again: objects loaded by this test
        // must not answer for the next test's IDs.
        m_Manager->FinishPendingObjects();
        dynamic_array<int32_t> ids;
        FindInstanceIDsOfType(Object::GetClassInfoStatic(), ids, false);
        for (InstanceID id : ids)
        {
            if (id <= 0)
                continue;
            Object* object = FindInstanceIDInMemory(id);
            if (object == nullptr)
                continue;
            // A loaded game object's components go with it (repairs add run-time ones).
            if (GameObject* gameObject = ObjectCast<GameObject>(object))
            {
                while (gameObject->GetComponentCount() != 0)
                {
                    Object* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
                    if (component != nullptr && component->GetInstanceID() < 0)
                        DestroyObject(component);
                }
            }
            if (Transform* transform = ObjectCast<Transform>(object))
                const_cast<dynamic_array<Transform*>&>(transform->GetChildren()).Clear();
            DestroyObject(object);
        }
        DestroyPersistentManager();
    }

    // Writes an empty file and describes it; answers its path.
    std::string AddFile(const std::string& name, const FakeStoredFile& stored)
    {
        const std::string path = m_Temp.Join(name);
        WriteTextFile(path, "");
        FakeFileStore::Files()[path] = stored;
        return path;
    }

    PersistentManager* m_Manager = nullptr;
};
