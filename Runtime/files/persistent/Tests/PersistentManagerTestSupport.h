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
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

struct FakeStoredFile
{
    int32_t openResult = 0;
    std::vector<std::string> externals;
    std::map<int64_t, const RuntimeClassInfo*> objects;
};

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
        return found != m_Stored.objects.end() ? found->second : nullptr;
    }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const override
    {
        for (const auto& object : m_Stored.objects)
        {
            if (object.second != nullptr && !object.second->IsAbstract())
                out.PushBack(object.first);
        }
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
    void TearDown() override { DestroyPersistentManager(); }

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
