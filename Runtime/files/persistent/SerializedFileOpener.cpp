#include "Runtime/files/persistent/SerializedFileOpener.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The serialized file's cache blocks: the size every opened file reads with.
constexpr uint64_t kSerializedFileOpenerCacheBlockSize = 7168;

class ManagedSerializedFile final : public SerializedFileReader
{
public:
    explicit ManagedSerializedFile(SerializedFile& file)
        : m_File(file)
    {
    }

    size_t GetExternalCount() const override { return m_File.GetExternals().size(); }
    core::string GetExternalPath(size_t index) const override
    {
        SerializedExternal external;
        if (!m_File.GetExternal(static_cast<int32_t>(index), external))
            return core::string();
        return external.m_PathName;
    }
    bool HasObject(int64_t pathID) const override { return m_File.HasObject(pathID); }
    bool ListTreelessTypes(dynamic_array<SerializedTypeHashInfo>& out) const override
    {
        if (m_File.HasTypeTrees())
            return false;
        for (const SerializedType& type : m_File.GetTypes())
        {
            SerializedTypeHashInfo info;
            info.classID = type.m_ClassID;
            for (int i = 0; i < 4; ++i)
            {
                info.scriptID[i] = type.m_ScriptID[i];
                info.typeHash[i] = type.m_TypeHash[i];
            }
            out.PushBack(info);
        }
        return true;
    }
    const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const override
    {
        return m_File.GetClassOfObject(pathID);
    }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const override { m_File.ListProducibleObjects(out); }
    bool GetObjectInfo(int64_t pathID, SerializedObjectInfo& out) const override
    {
        SerializedScriptType script{-1, 0};
        if (!m_File.GetObjectInfo(pathID, &out.classInfo, &script, &out.label))
            return false;
        // The stored ID names the class in the message of a class this build lacks.
        const auto& objects = m_File.GetObjects();
        const auto entry = std::lower_bound(objects.begin(), objects.end(), pathID,
            [](const SerializedObjectEntry& object, int64_t id) { return object.m_PathID < id; });
        if (entry != objects.end() && entry->m_PathID == pathID)
            out.classID = m_File.GetTypes()[entry->m_TypeIndex].m_ClassID;
        if (script.m_FileIndex >= 0)
        {
            out.script.m_FileID = script.m_FileIndex;
            out.script.m_PathID = script.m_PathID;
        }
        return true;
    }
    void ReadObject(int64_t pathID, int32_t mode, bool persistent, Object& object) override
    {
        m_File.ReadObject(pathID, mode, persistent, nullptr, nullptr, object);
    }
    void Release() override
    {
        m_File.Release();
        this->~ManagedSerializedFile();
        FreeLabeled(this, kMemSerialization);
    }

private:
    ~ManagedSerializedFile() = default;

    SerializedFile& m_File;
};
} // namespace

int32_t OpenSerializedFileForManager(const SerializedFileOpenRequest& request, SerializedFileReader*& out)
{
    out = nullptr;
    // The format's offsets are 32-bit: a file placed further into its holder
    // cannot be one this reader opens.
    if (request.offset < 0 || request.offset > int64_t(std::numeric_limits<uint32_t>::max()))
        return SerializedFile::kInvalid;
    SerializedFile* file = new SerializedFile(kMemSerialization);
    const int32_t result = file->Open(request.realPath.c_str(), nullptr, kSerializedFileOpenerCacheBlockSize,
        request.options, static_cast<uint32_t>(request.offset), request.length);
    if (result != SerializedFile::kOpened)
    {
        file->Release();
        return result;
    }
    void* memory = NewLabeled(sizeof(ManagedSerializedFile), kMemSerialization, alignof(ManagedSerializedFile),
        __FILE__, __LINE__);
    out = new (memory) ManagedSerializedFile(*file);
    return result;
}
