#include "Runtime/files/persistent/SerializedFileOpener.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/files/vfs/File.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The serialized file's cache blocks: the size every opened file reads with.
constexpr uint64_t kSerializedFileOpenerCacheBlockSize = 7168;
// Resource images are read whole, aligned for the data types stored in them.
constexpr size_t kResourceImageAlignment = 16;

// The side file path + suffix read whole into memory (label Resource), or null
// when there is none. An image that cannot be read completely is reported and
// dropped: the reads that use it know no size to check a shorter one against.
void* ReadResourceImage(const core::string& path, const char* suffix)
{
    const core::string imagePath = path + suffix;
    if (!FileExists(imagePath))
        return nullptr;
    File file;
    uint64_t size = 0;
    uint64_t got = 0;
    void* image = nullptr;
    if (file.Open(imagePath, kFileModeRead, 0))
    {
        size = file.GetSize();
        if (size <= uint64_t(std::numeric_limits<size_t>::max()) - kResourceImageAlignment)
        {
            image = NewLabeled(std::max<size_t>(size_t(size), 1), kMemResource, kResourceImageAlignment, __FILE__,
                               __LINE__);
            while (got < size)
            {
                const uint64_t read = file.Read(static_cast<uint8_t*>(image) + got, size - got);
                if (read == 0)
                    break;
                got += read;
            }
        }
        file.Close();
    }
    if (image != nullptr && got == size)
        return image;
    if (image != nullptr)
        FreeLabeled(image, kMemResource);
    VELTO_LOG_ERROR("Resource image couldn't be loaded completely");
    return nullptr;
}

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
        ExternalFileReference external;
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
    const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const override { return m_File.GetClassOfObject(pathID); }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const override { m_File.ListProducibleObjects(out); }
    bool GetObjectInfo(int64_t pathID, SerializedObjectInfo& out) const override
    {
        SerializedScriptType script{-1, 0};
        if (!m_File.GetObjectInfo(pathID, &out.classInfo, &script, &out.label))
            return false;
        // The stored ID names the class in the message of a class this build lacks.
        const auto& objects = m_File.GetObjects();
        const auto entry =
            std::lower_bound(objects.begin(), objects.end(), pathID,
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
    // Slot 2 (streamed data, "resS") is never read here: its readers stream
    // from the file itself.
    void* images[3] = {nullptr, nullptr, nullptr};
    if (request.withResourceImages)
    {
        images[0] = ReadResourceImage(request.realPath, ".resG");
        images[1] = ReadResourceImage(request.realPath, ".res");
    }
    SerializedFile* file = new SerializedFile(kMemSerialization);
    // The file owns the images from here on, whether it opens or not.
    const int32_t result = file->Open(request.realPath.c_str(), images, kSerializedFileOpenerCacheBlockSize,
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
