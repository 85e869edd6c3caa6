/*
 * Collects objects and writes them as one serialized file, for a range of format versions and
 * either byte order. Write sorts the objects, works out the script and type tables, produces each
 * object's data, and then builds the metadata twice: once to measure it and once with the final
 * object positions. The header words are big-endian whatever the settings say, while metadata and
 * object data follow the chosen order. Added objects and ready-made data are kept as pointers, so
 * they must stay alive until Write has run.
 */
#include "Tools/writer/SerializedFileWriter.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/writer/SerializedFileReferenceMapper.h"

namespace
{
constexpr int32_t kWriterMonoBehaviourClassID = 114;

// Appends values in the file's byte order; aligned fields are aligned from the
// first byte of the block.
class SerializedWriterBytes
{
public:
    // Alignment is counted from the start of the array, so the array must be empty when a block is
    // begun.
    SerializedWriterBytes(dynamic_array<uint8_t>& bytes, bool swap)
        : m_Bytes(bytes)
        , m_Swap(swap)
    {
    }

    // The width of T is the width stored in the file, which is why callers cast sizes and flags
    // explicitly. Single bytes pass through unswapped.
    template <typename T>
    void Write(T value)
    {
        if (m_Swap)
        {
            if constexpr (sizeof(T) == 2)
                value = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
            else if constexpr (sizeof(T) == 4)
                value = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
            else if constexpr (sizeof(T) == 8)
                value = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
        }
        WriteRaw(&value, sizeof(T));
    }
    void WriteRaw(const void* data, size_t size)
    {
        // The old size is kept because Resize changes it, and the data pointer is fetched again
        // afterwards because the array may have moved.
        const size_t at = m_Bytes.size();
        m_Bytes.Resize(at + size);
        if (size != 0)
            std::memcpy(m_Bytes.data() + at, data, size);
    }
    // The terminating zero is stored too; it is what ends the string in the file.
    void WriteString(const char* text) { WriteRaw(text, std::strlen(text) + 1); }
    void WriteWords(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Write(word);
    }
    void Align4()
    {
        while ((m_Bytes.size() & 3) != 0)
            m_Bytes.PushBack(0);
    }
    size_t Size() const { return m_Bytes.size(); }

private:
    dynamic_array<uint8_t>& m_Bytes;
    bool m_Swap;
};

// Made by shifts, so it gives the same bytes on any machine and ignores the swap setting; used for
// the header.
void WriteBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// Works for any alignment above zero, not just powers of two: 13 to 8 gives 20 / 8 * 8 = 16, and
// 16 stays 16.
uint64_t WriterAlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Reverses every 2-, 4- and 8-byte leaf and every array count of natively
// written data, as a machine of the other byte order would have written it. A
// packed colour ("rgba") is one word of bytes and keeps its order. False when
// the data does not fit the tree.
bool SwapStoredEntry(const TypeTreeIterator& entry, dynamic_array<uint8_t>& bytes, uint64_t& position)
{
    // Walks tree and data in step: each call moves position past its own entry, so the next
    // sibling starts where the last one ended. After a false return the bytes may be half swapped
    // and must be dropped, as Write does.
    const TypeTreeEntry& stored = entry.Entry();
    if (stored.m_IsArray != 0)
    {
        if (position + 4 > bytes.size())
            return false;
        int32_t count = 0;
        // The count is read before its bytes are reversed, since afterwards it no longer makes
        // sense as a native number.
        std::memcpy(&count, bytes.data() + position, 4);
        std::reverse(bytes.data() + position, bytes.data() + position + 4);
        position += 4;
        // An array's first child is its size and the second its element; the same element node is
        // walked once for each item.
        const TypeTreeIterator element = entry.FirstChild().NextSibling();
        // An empty array may do without an element node, but a count above zero can't.
        if (count < 0 || (count > 0 && element.IsNull()))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!SwapStoredEntry(element, bytes, position))
                return false;
        }
    }
    else if (entry.FirstChild().IsNull())
    {
        const int32_t size = stored.m_ByteSize;
        // A leaf without a fixed size has a negative one and can't be stepped over.
        if (size < 0 || position + uint64_t(size) > bytes.size())
            return false;
        if ((size == 2 || size == 4 || size == 8) && std::strcmp(entry.FieldName(), "rgba") != 0)
            std::reverse(bytes.data() + position, bytes.data() + position + size);
        position += static_cast<uint64_t>(size);
    }
    else
    {
        for (TypeTreeIterator child = entry.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            if (!SwapStoredEntry(child, bytes, position))
                return false;
        }
    }
    // Padding counts from the start of the object's data and comes after the whole entry: an array
    // of 5 bytes ends at 4 + 5 = 9 and the next entry starts at 12.
    if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
        position = WriterAlignUp(position, 4);
    return true;
}

// Stores both counts, then the fixed-size entries, then the string buffer that the entries'
// offsets point into. HashTree digests this same form, so a change here also changes every type
// hash.
void WriteFlatTree(SerializedWriterBytes& out, const TypeTree& tree)
{
    out.Write(static_cast<uint32_t>(tree.EntryCount()));
    out.Write(static_cast<uint32_t>(tree.Strings().size()));
    for (uint32_t i = 0; i < tree.EntryCount(); ++i)
    {
        const TypeTreeEntry& entry = tree.GetEntry(i);
        out.Write(entry.m_Version);
        out.Write(entry.m_Level);
        out.Write(entry.m_IsArray);
        out.Write(entry.m_TypeStrOffset);
        out.Write(entry.m_NameStrOffset);
        out.Write(entry.m_ByteSize);
        out.Write(entry.m_Index);
        out.Write(entry.m_MetaFlag);
    }
    out.WriteRaw(tree.Strings().data(), tree.Strings().size());
}

// Stores a node with its names inline and then its children, depth first. Version 2 has one extra
// word, and version 3 lacks the index and the meta flag.
void WriteNestedNode(SerializedWriterBytes& out, const TypeTreeIterator& node, int32_t version)
{
    const TypeTreeEntry& entry = node.Entry();
    out.WriteString(node.TypeName());
    out.WriteString(node.FieldName());
    out.Write(entry.m_ByteSize);
    if (version == 2)
        out.Write(int32_t(0));
    if (version != 3)
        out.Write(entry.m_Index);
    out.Write(static_cast<int32_t>(entry.m_IsArray));
    out.Write(static_cast<int32_t>(entry.m_Version));
    if (version != 3)
        out.Write(entry.m_MetaFlag);
    // The count is stored ahead of the children, so they are walked once to count and again to
    // write.
    int32_t childCount = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++childCount;
    out.Write(childCount);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        WriteNestedNode(out, child, version);
}

// Version 11 is the exception: it lies between flat versions but uses the nested form.
bool UsesFlatTrees(int32_t version)
{
    return version == 10 || version >= 12;
}

// A stable 128-bit digest of a tree's stored form, the type hash.
void HashTree(const TypeTree& tree, uint32_t (&hash)[4])
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Never swapped, so a tree has the same hash in files of either byte order.
    SerializedWriterBytes out(bytes, false);
    WriteFlatTree(out, tree);
    // The two words go in as the seeds and come out as the digest, so they must start from fixed
    // values for the hash to be stable.
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHashV2(bytes.data(), bytes.size(), first, second);
    hash[0] = static_cast<uint32_t>(first);
    hash[1] = static_cast<uint32_t>(first >> 32);
    hash[2] = static_cast<uint32_t>(second);
    hash[3] = static_cast<uint32_t>(second >> 32);
}

// One row of the type table. The tree belongs to the first object of the type and is only pointed
// to here.
struct WrittenType
{
    int32_t classID;
    int16_t scriptTypeIndex;
    const TypeTree* tree;
};

// What is built for one object during a write. Each is allocated on its own, so its tree keeps its
// address while the list grows.
struct WrittenObject
{
    int64_t pathID;
    int32_t classID;
    uint32_t typeIndex;
    int16_t scriptTypeIndex;
    uint32_t byteStart; // relative to the data offset
    dynamic_array<uint8_t> data;
    TypeTree tree;
};
} // namespace

SerializedFileWriter::SerializedFileWriter(const SerializedFileWriterSettings& settings)
    : m_Objects(kMemSerialization)
    , m_Externals(kMemSerialization)
    , m_Settings(settings)
{
}

SerializedFileWriter::~SerializedFileWriter() = default;

// Gives callers the same digest that Write stores with each type from version 13 on.
void SerializedFileWriter::TypeHash(const TypeTree& tree, uint32_t (&hash)[4])
{
    HashTree(tree, hash);
}

bool SerializedFileWriter::AddObject(int64_t pathID, Object& object, SerializedScriptType scriptType)
{
    // A set beside the list: the content builder adds whole scenes, and a
    // search of the list per add made that quadratic.
    if (!m_PathIDs.insert(pathID).second)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Serialized file writer: path ID %lld added twice",
                        static_cast<long long>(pathID));
        return false;
    }
    // Without data of its own, the object is transferred when Write runs, so the file shows its
    // state at that time.
    m_Objects.PushBack({pathID, &object, scriptType, nullptr});
    return true;
}

// Takes data that is already in native byte order; Write swaps its copy if needed. The object is
// still required, for its class ID and its type tree.
bool SerializedFileWriter::AddObjectData(int64_t pathID, Object& object, const dynamic_array<uint8_t>& data,
                                         SerializedScriptType scriptType)
{
    if (!AddObject(pathID, object, scriptType))
        return false;
    m_Objects.back().data = &data;
    return true;
}

void SerializedFileWriter::AddExternal(const ExternalFileReference& external)
{
    m_Externals.PushBack(external);
}

// Replaces the contents of out with m_BaseOffset zero bytes and the file behind them. Every
// failure returns before out is touched.
bool SerializedFileWriter::Write(dynamic_array<uint8_t>& out)
{
    const int32_t version = m_Settings.m_Version;
    if (version < kLowestVersion || version > SerializedFile::kHighestVersion)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Serialized file writer: version %d cannot be written",
                        version);
        return false;
    }
    // Before version 14 path IDs are stored in 32 bits.
    if (version < 14)
    {
        for (const PendingObject& item : m_Objects)
        {
            // A value that doesn't survive the trip through 32 bits is refused: 2147483648 would
            // come back as -2147483648.
            if (item.pathID != static_cast<int32_t>(item.pathID) ||
                item.script.m_PathID != static_cast<int32_t>(item.script.m_PathID))
            {
                EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                                "Serialized file writer: path ID %lld does not fit version %d",
                                static_cast<long long>(item.pathID), version);
                return false;
            }
        }
    }
    const bool swap = m_Settings.m_BigEndian;
    // Older files always carry type trees.
    const bool typeTrees = version < 13 || m_Settings.m_TypeTrees;

    // A sorted copy, so the added order stays as it was. Path IDs are unique, so the result
    // doesn't depend on how the sort treats equal items.
    dynamic_array<PendingObject> pending(m_Objects);
    std::sort(pending.begin(), pending.end(),
              [](const PendingObject& a, const PendingObject& b) { return a.pathID < b.pathID; });

    // Object data, each written natively and swapped by its tree when asked.
    dynamic_array<WrittenObject*> objects(kMemTempAlloc);
    // Frees the objects on every way out of the function. It is declared after the list and so
    // destroyed before it.
    struct ObjectsOwner
    {
        dynamic_array<WrittenObject*>& list;
        ~ObjectsOwner()
        {
            for (WrittenObject* object : list)
                delete object;
        }
    } owner{objects};

    // Filled in the order of pending, so index i means the same object in both lists from here on.
    // The script type index starts at -1, for no script.
    for (const PendingObject& item : pending)
        objects.PushBack(new WrittenObject{item.pathID, item.object->GetClassID(), 0, -1, 0,
                                           dynamic_array<uint8_t>(kMemSerialization), TypeTree(kMemTypeTree)});

    // Script types in order of first use; types per class (and per script in
    // version 17, whose types carry the script index).
    dynamic_array<SerializedScriptType> scripts(kMemTempAlloc);
    dynamic_array<WrittenType> types(kMemTempAlloc);
    // The objects whose trees stand for their types, in ascending order.
    dynamic_array<size_t> typeHolders(kMemTempAlloc);
    for (size_t i = 0; i < objects.size(); ++i)
    {
        WrittenObject& object = *objects[i];
        const SerializedScriptType& script = pending[i].script;
        if (version >= 11 && script.m_FileIndex >= 0)
        {
            size_t index = 0;
            while (index < scripts.size() &&
                   (scripts[index].m_FileIndex != script.m_FileIndex || scripts[index].m_PathID != script.m_PathID))
                ++index;
            if (index == scripts.size())
                scripts.PushBack(script);
            object.scriptTypeIndex = static_cast<int16_t>(index);
        }
        // Two objects of class 114 with scripts 0 and 1 give two types in version 17, but share
        // one type with index -1 in version 16.
        const int16_t typeScript = version >= 17 ? object.scriptTypeIndex : int16_t(-1);
        size_t typeIndex = 0;
        while (typeIndex < types.size() &&
               (types[typeIndex].classID != object.classID || types[typeIndex].scriptTypeIndex != typeScript))
            ++typeIndex;
        if (typeIndex == types.size())
        {
            // The tree is still empty here; the loop below builds it before the metadata reads it.
            types.PushBack({object.classID, typeScript, &object.tree});
            typeHolders.PushBack(i);
        }
        object.typeIndex = static_cast<uint32_t>(typeIndex);
    }

    if (m_Mapper != nullptr)
        m_Mapper->BeginWritingFile();
    // A misfit is only noted, because returning from inside the loop would leave the mapper's
    // BeginWritingFile without its EndWritingFile.
    bool dataFits = true;
    size_t nextHolder = 0;
    for (size_t i = 0; i < pending.size(); ++i)
    {
        const PendingObject& item = pending[i];
        WrittenObject* written = objects[i];
        if (item.data != nullptr)
            written->data = *item.data;
        else
        {
            MemoryCacheWriter cache(written->data);
            DirectBinaryWrite transfer;
            // The added option sends references through the mapper, which is why it has to be open
            // by now.
            transfer.Init(m_Settings.m_Options | kTransferLocalReferences, -2).Init(cache);
            item.object->Transfer(transfer);
            // Ends the cached write; the data is read and swapped only after this.
            transfer.GetCursor().Finish();
        }
        // A type's tree is its first object's: the others' trees are only
        // needed to swap their data.
        const bool holdsType = nextHolder < typeHolders.size() && typeHolders[nextHolder] == i;
        if (holdsType)
            ++nextHolder;
        if (holdsType || swap)
            BuildObjectTypeTree(*item.object, written->tree, kTransferNoOptions);
        if (swap)
        {
            uint64_t position = 0;
            if (written->tree.Root().IsNull() || !SwapStoredEntry(written->tree.Root(), written->data, position))
                dataFits = false;
        }
    }
    if (m_Mapper != nullptr)
        m_Mapper->EndWritingFile();
    if (!dataFits)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Serialized file writer: an object's data does not match its type tree");
        return false;
    }

    // The mapper learns of external files while the objects are transferred, so its list is
    // fetched only now. With a mapper set, the externals added by hand are not used.
    dynamic_array<ExternalFileReference> externals(kMemSerialization);
    if (m_Mapper != nullptr)
        m_Mapper->GetExternals(externals);
    else
        externals = m_Externals;

    // Object placement: each at a multiple of 8 of the holding file. From
    // version 9 the data follows the metadata at a data offset that is itself a
    // multiple of 16 of the holder; older files keep the data after the header
    // (byte starts from the file's start) and the metadata at the end.
    const uint64_t base = m_Settings.m_BaseOffset;

    // Called twice and must give the same number of bytes both times. The object starts are read
    // through the captured list and have a fixed width, so filling them in later doesn't move
    // anything.
    auto buildMetadata = [&](dynamic_array<uint8_t>& bytes)
    {
        SerializedWriterBytes meta(bytes, swap);
        if (version >= 7)
            meta.WriteString(m_Settings.m_EngineVersion.c_str());
        if (version >= 8)
            meta.Write(m_Settings.m_TargetPlatform);
        if (version >= 13)
            meta.Write(static_cast<uint8_t>(typeTrees ? 1 : 0));
        meta.Write(static_cast<int32_t>(types.size()));
        for (const WrittenType& type : types)
        {
            meta.Write(type.classID);
            if (version >= 16)
                meta.Write(uint8_t(0));
            if (version >= 17)
                meta.Write(type.scriptTypeIndex);
            if (version >= 13)
            {
                // Script classes and classes that aren't registered carry four more words in front
                // of the type hash, written as zeros here.
                const uint32_t noWords[4] = {0, 0, 0, 0};
                if (type.classID == kWriterMonoBehaviourClassID || FindClassByID(type.classID) == nullptr)
                    meta.WriteWords(noWords);
                uint32_t hash[4];
                HashTree(*type.tree, hash);
                meta.WriteWords(hash);
            }
            if (typeTrees)
            {
                if (UsesFlatTrees(version))
                    WriteFlatTree(meta, *type.tree);
                else
                    WriteNestedNode(meta, type.tree->Root(), version);
            }
        }
        if (version >= 7 && version <= 13)
            meta.Write(uint32_t(0));
        meta.Write(static_cast<int32_t>(objects.size()));
        for (const WrittenObject* object : objects)
        {
            if (version < 14)
            {
                meta.Write(static_cast<int32_t>(object->pathID));
            }
            else
            {
                meta.Align4();
                meta.Write(object->pathID);
            }
            meta.Write(object->byteStart);
            meta.Write(static_cast<uint32_t>(object->data.size()));
            // From version 16 on this is an index into the type table above, and before that the
            // class ID, which versions up to 15 repeat in 16 bits.
            meta.Write(version >= 16 ? object->typeIndex : static_cast<uint32_t>(object->classID));
            if (version <= 15)
                meta.Write(static_cast<int16_t>(object->classID));
            if (version <= 10)
                meta.Write(uint16_t(0));
            // The tail of an entry differs by version: up to 10 a zero word of 16 bits, 11 to 14
            // the script index, 15 and 16 the script index and a zero byte. Version 17 has none of
            // these, as its types hold the script index.
            if (version >= 11 && version <= 16)
                meta.Write(object->scriptTypeIndex);
            if (version == 15 || version == 16)
                meta.Write(uint8_t(0));
        }
        if (version >= 11)
        {
            // Stored in the order of first use, which the script indices given out above rely on.
            meta.Write(static_cast<int32_t>(scripts.size()));
            for (const SerializedScriptType& script : scripts)
            {
                meta.Write(script.m_FileIndex);
                if (version < 14)
                {
                    meta.Write(static_cast<int32_t>(script.m_PathID));
                }
                else
                {
                    meta.Align4();
                    meta.Write(script.m_PathID);
                }
            }
        }
        // The order counts: file ID n in a reference means external n - 1.
        meta.Write(static_cast<int32_t>(externals.size()));
        for (const ExternalFileReference& external : externals)
        {
            if (version >= 6)
                meta.WriteString("");
            if (version >= 5)
            {
                meta.WriteWords(external.m_GUID);
                meta.Write(external.m_Type);
            }
            meta.WriteString(external.m_PathName.c_str());
        }
        if (version >= 5)
            meta.WriteString(m_Settings.m_UserInformation.c_str());
    };

    // The metadata's size does not depend on the byte starts: measure it, place
    // the objects, then write it with the starts.
    dynamic_array<uint8_t> metadata(kMemSerialization);
    buildMetadata(metadata);
    const uint64_t metadataBytes = metadata.size();

    uint64_t dataOffset;
    uint64_t position; // relative to the data offset
    if (version >= 9)
    {
        // The alignment holds for the outer file, so the base is added before rounding and taken
        // off again. With a base of 8 and the metadata ending at 100, 100 rounds up to 112 and the
        // offset becomes 104.
        dataOffset = WriterAlignUp(base + SerializedFile::kHeaderSize + metadataBytes, 16) - base;
        position = 0;
    }
    else
    {
        dataOffset = 0;
        position = WriterAlignUp(base + SerializedFile::kHeaderSize, 8) - base;
    }
    for (WrittenObject* object : objects)
    {
        // Rounds in the outer file as well: with a base of 4 and a data offset of 0, position 30
        // lies at 34, moves to 40 and becomes 36.
        position = WriterAlignUp(base + dataOffset + position, 8) - base - dataOffset;
        // The remaining objects get no start, but position is now past 32 bits, so the size check
        // below fails and nothing is written.
        if (position > 0xFFFFFFFFu)
            break;
        object->byteStart = static_cast<uint32_t>(position);
        position += object->data.size();
    }
    const uint64_t dataEnd = dataOffset + position;
    // Older files add one byte for the byte order and then the metadata behind the data.
    const uint64_t fileSize = version >= 9 ? dataEnd : dataEnd + 1 + metadataBytes;
    if (fileSize >= 0xFFFFFFFFu || base + fileSize > 0xFFFFFFFFu)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Serialized file writer: the file would exceed the format's 4 GB limit");
        return false;
    }
    // Emptied first, because alignment counts from the start of the array.
    metadata.Clear();
    buildMetadata(metadata);

    out.Clear();
    // The zero fill also serves as the padding between objects.
    out.ResizeFill(static_cast<size_t>(base + fileSize), 0);
    uint8_t* file = out.data() + base;
    // In older files the byte-order flag counts as metadata, so file size minus metadata size
    // gives the position of that flag, dataEnd.
    const uint32_t metadataSize = static_cast<uint32_t>(version >= 9 ? metadataBytes : metadataBytes + 1);
    WriteBigEndian32(file, metadataSize);
    WriteBigEndian32(file + 4, static_cast<uint32_t>(fileSize));
    WriteBigEndian32(file + 8, static_cast<uint32_t>(version));
    if (version >= 9)
    {
        WriteBigEndian32(file + 12, static_cast<uint32_t>(dataOffset));
        file[16] = swap ? 1 : 0;
        std::memcpy(file + SerializedFile::kHeaderSize, metadata.data(), metadata.size());
    }
    else
    {
        file[dataEnd] = swap ? 1 : 0;
        std::memcpy(file + dataEnd + 1, metadata.data(), metadata.size());
    }
    for (const WrittenObject* object : objects)
    {
        // An object without data has nothing to copy, and its data pointer may be null.
        if (!object->data.empty())
            std::memcpy(file + dataOffset + object->byteStart, object->data.data(), object->data.size());
    }
    return true;
}
