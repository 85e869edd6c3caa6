#pragma once
// SerializedFileWriter: writes the stored object file format that SerializedFile
// reads, field for field, for any version the reader accepts (2 to 17), either
// byte order, with or without type trees, at any base offset inside a holding
// file. Used by tests to make fixtures and by the content builder.
//
// Output is deterministic: objects in ascending path-ID order, padding zeroed,
// no timestamps. Each object starts at a multiple of 8 of the holding file,
// because the readers align relative to the holder. Big-endian object data is
// written natively and then swapped by walking the object's type tree.
//
// Objects are written by their binary write transfer with option bit 0, so
// references become file-local pairs through the reference mapper (see
// SerializedFileReferenceMapper.h); without one, references are written as the
// installed persistent manager converts them.
#include <cstdint>
#include <unordered_set>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/serialize/TransferOptions.h"

class Object;
class SerializedFileReferenceMapper;
class TypeTree;

struct SerializedFileWriterSettings
{
    int32_t m_Version = SerializedFile::kHighestVersion;
    bool m_BigEndian = false;
    bool m_TypeTrees = true;
    // Zero bytes before the serialized file in the output; the holder's other
    // content may be placed there by the caller.
    uint32_t m_BaseOffset = 0;
    core::string m_EngineVersion = SerializedFile::kExpectedEngineVersion;
    int32_t m_TargetPlatform = SerializedFile::kTargetPlatform;
    core::string m_UserInformation;
    // Added to option bit 0 for every object's transfer.
    TransferOptions m_Options = kTransferNoOptions;
};

class SerializedFileWriter
{
public:
    static constexpr int32_t kLowestVersion = 2;

    explicit SerializedFileWriter(const SerializedFileWriterSettings& settings);
    ~SerializedFileWriter();
    SerializedFileWriter(const SerializedFileWriter&) = delete;
    SerializedFileWriter& operator=(const SerializedFileWriter&) = delete;

    // The object is written when Write runs, so it must live until then. The
    // script type ({file index, path ID}, file index -1 for none) is stored for
    // versions 11 and above; older readers take it from the object's data.
    // False (logged) for a path ID already added.
    bool AddObject(int64_t pathID, Object& object, SerializedScriptType scriptType = {-1, 0});
    // The same with the object's data made elsewhere (a Shader with compiled
    // programs, which the object's own write leaves out): object gives the
    // class and type tree, data is stored as it is and must hold no reference
    // that needs converting. Both must live until Write.
    bool AddObjectData(int64_t pathID, Object& object, const dynamic_array<uint8_t>& data,
                       SerializedScriptType scriptType = {-1, 0});
    // Externals named directly, used when no mapper is set.
    void AddExternal(const ExternalFileReference& external);
    void SetReferenceMapper(SerializedFileReferenceMapper* mapper) { m_Mapper = mapper; }

    // Replaces out with the holding file: base offset zero bytes, then the
    // serialized file. False (logged) for a version the reader does not accept
    // or a file too large for the format's 32-bit sizes.
    bool Write(dynamic_array<uint8_t>& out);

    // The type hash stored with each type: a digest of the tree's flat form.
    static void TypeHash(const TypeTree& tree, uint32_t (&hash)[4]);

private:
    struct PendingObject
    {
        int64_t pathID;
        Object* object;
        SerializedScriptType script;
        const dynamic_array<uint8_t>* data;
    };
    dynamic_array<PendingObject> m_Objects;
    // The path IDs of m_Objects, for the duplicate check.
    std::unordered_set<int64_t> m_PathIDs;
    dynamic_array<ExternalFileReference> m_Externals;
    SerializedFileWriterSettings m_Settings;
    SerializedFileReferenceMapper* m_Mapper = nullptr;
};
