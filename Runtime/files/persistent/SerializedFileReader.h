#pragma once
// What the persistent manager needs of an open serialized file, and the opener
// that makes one. The serialized-file reader implements the interface; tests
// install an in-memory opener. Keeping the manager on this interface lets the
// file table, the ID mapping and the reference conversions stand apart from
// the file format.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/BaseObject.h"

// What the file's object table says of one object.
struct SerializedObjectInfo
{
    // The stored class ID, and its class (null when it is not registered).
    int32_t classID = 0;
    const RuntimeClassInfo* classInfo = nullptr;
    // The script of a script component; path ID 0 when there is none.
    LocalObjectRef script;
    // The label the file gives its objects.
    MemoryLabel label = kMemBaseObject;
};

// Read modes of ReadObject.
enum SerializedFileReadMode : int32_t
{
    kSerializedFileReadDirect = 0,
    // A load: references resolve without loading (the transfer's loading-thread option).
    kSerializedFileReadForLoad = 1,
};

// One stored type of a file without type trees: its class, script and the hash
// of the layout it was written with.
struct SerializedTypeHashInfo
{
    int32_t classID = 0;
    uint32_t scriptID[4] = {0, 0, 0, 0};
    uint32_t typeHash[4] = {0, 0, 0, 0};
};

class SerializedFileReader
{
public:
    // True, with its stored types, when the file stores no type trees, so its
    // layouts must match the running build's; false when it does (or the
    // reader cannot tell), which makes every layout readable.
    virtual bool ListTreelessTypes(dynamic_array<SerializedTypeHashInfo>& out) const
    {
        (void)out;
        return false;
    }
    // External references (other files this one refers to), in file order;
    // local file ID k names external k - 1.
    virtual size_t GetExternalCount() const = 0;
    virtual core::string GetExternalPath(size_t index) const = 0;
    virtual bool HasObject(int64_t pathID) const = 0;
    // The class the file stores for the object; null when the path ID is not in
    // the file or its class is not registered.
    virtual const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const = 0;
    // The path IDs whose stored class can be produced, in object-table order.
    virtual void ListProducibleObjects(dynamic_array<int64_t>& out) const = 0;
    // False when the path ID is not in the file.
    virtual bool GetObjectInfo(int64_t pathID, SerializedObjectInfo& out) const = 0;
    // Reads the object's stored data into the object, converting its references
    // through the persistent manager (the caller has set the file being read).
    // Damaged data is logged; the object stays valid.
    virtual void ReadObject(int64_t pathID, int32_t mode, bool persistent, Object& object) = 0;
    // Closes the file and frees the reader.
    virtual void Release() = 0;

protected:
    ~SerializedFileReader() = default;
};

// The file being written: the persistent manager appends the external
// references its objects need while they are written.
class SerializedFileExternals
{
public:
    // Appends an external reference to the path; answers the count afterwards.
    virtual int32_t AppendExternal(const core::string& path) = 0;

protected:
    ~SerializedFileExternals() = default;
};

// Open request of the manager. withResourceImages: the opener looks for the
// side files path + ".resG" and path + ".res" (files opened by name, not
// mounted ones).
struct SerializedFileOpenRequest
{
    core::string realPath;
    uint32_t options = 0;
    int64_t offset = 0;
    int64_t length = -1;
    bool withResourceImages = false;
};

// 0 and a reader on success; 1 when the file's format version is newer than
// this engine reads; -1 on any other failure (no reader).
using SerializedFileOpener = int32_t (*)(const SerializedFileOpenRequest& request, SerializedFileReader*& out);
