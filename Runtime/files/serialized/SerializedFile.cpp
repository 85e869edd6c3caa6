/*
 * Opens a serialized file, checks its header and tables, and fills objects from it by path ID.
 * Opening runs from OpenWithReader through ReadHeaderAndMetadata to ParseMetadata, which builds
 * the type, object, script and external tables, and ends with ApplyTypeFixups. An object entry
 * refers to its type by index, a type to its script by index, and a script to an external by a
 * number that starts at 1. ReadObject then picks one of three readers, depending on whether the
 * stored layout matches the current one and on byte order. Reads of one file share a parked cursor
 * and one tolerant reader, so a nested read has to use its own.
 */
#include "Runtime/files/serialized/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/cache/FileCacherRead.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/CacheReaderBase.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
// Objects of this class belong to a script, so two of them with different scripts need different
// types even though the class ID is the same.
constexpr int32_t kSerializedMonoBehaviourClassID = 114;
// Replaces the class above when an object's script is the one with the path ID below in the
// default resources. ApplyTypeFixups makes the switch.
constexpr int32_t kSerializedMonoScriptReplacementClassID = 218;
constexpr int64_t kSerializedDefaultScriptPathID = 12000;
constexpr const char* kSerializedDefaultResourcesPath = "library/velto default resources";

// The header words are big-endian in every file. The file's own byte order applies only to the
// metadata and the objects, so this doesn't look at m_ByteSwap. Bytes 00 00 01 02 give 258.
uint32_t SerializedReadBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Stored class IDs that newer code reads as another class.
int32_t SerializedRemappedClassID(int32_t classID)
{
    // No result is itself a case label, so one pass is enough. Keep it that way when adding an
    // entry, since the function isn't applied twice.
    switch (classID)
    {
    case 241:
        return 240;
    case 243:
        return 273;
    case 245:
        return 272;
    case 1011:
    case 1012:
        return 319;
    case 1046:
    case 1052:
    case 1053:
    case 1054:
        return 1055;
    default:
        return classID;
    }
}

// FindOrCreateType takes an all-zero hash to mean that the type has none, and then copies neither
// the hash nor the tree.
bool SerializedHashIsZero(const uint32_t (&hash)[4])
{
    return hash[0] == 0 && hash[1] == 0 && hash[2] == 0 && hash[3] == 0;
}
} // namespace

// Bounded reads of the metadata in the file's byte order. A read that would
// pass the end marks the reader failed and yields zero; the parse checks the
// flag once at the end of each table.
class SerializedFile::MetadataReader
{
public:
    MetadataReader(const uint8_t* start, const uint8_t* end, bool swap)
        : m_Start(start)
        , m_Cursor(start)
        , m_End(end)
        , m_Swap(swap)
    {
    }

    // Compares the remaining length before touching the bytes and copies with memcpy, because
    // values in the metadata needn't be aligned.
    template <typename T>
    T Read()
    {
        T value{};
        if (static_cast<size_t>(m_End - m_Cursor) < sizeof(T))
        {
            // Moving to the end as well makes later non-empty reads fail too, so a damaged table
            // can't fall back into step halfway through.
            m_Failed = true;
            m_Cursor = m_End;
            return value;
        }
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        if (m_Swap)
        {
            if constexpr (sizeof(T) == 2)
                value = static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
            else if constexpr (sizeof(T) == 4)
                value = static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
            else if constexpr (sizeof(T) == 8)
                value = static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
        }
        return value;
    }

    void ReadWords(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
            word = Read<uint32_t>();
    }

    // Rounds the position up to a multiple of 4 from the first metadata byte.
    void Align4()
    {
        const size_t offset = static_cast<size_t>(m_Cursor - m_Start);
        // At offset 13 the inner term is 4 - 1 = 3, which leads to 16. At 16 it is 4, and the
        // outer mask turns that into 0, so an aligned position stays where it is.
        const size_t padding = (4 - (offset & 3)) & 3;
        Skip(padding);
    }

    void Skip(size_t count)
    {
        if (static_cast<size_t>(m_End - m_Cursor) < count)
        {
            m_Failed = true;
            m_Cursor = m_End;
            return;
        }
        m_Cursor += count;
    }

    // A zero-terminated text that must end inside the metadata.
    bool ReadString(core::string& out)
    {
        if (m_Cursor == m_End)
        {
            m_Failed = true;
            return false;
        }
        // The search stops at the end of the metadata, so a text without a terminator fails
        // instead of running on into other memory.
        const void* terminator = std::memchr(m_Cursor, 0, static_cast<size_t>(m_End - m_Cursor));
        if (terminator == nullptr)
        {
            m_Failed = true;
            m_Cursor = m_End;
            return false;
        }
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - m_Cursor);
        out.Assign(reinterpret_cast<const char*>(m_Cursor), length);
        m_Cursor += length + 1;
        return true;
    }

    // A stored count that is negative or cannot fit into the rest of the
    // metadata at minimumSize bytes an entry marks the metadata damaged.
    bool CheckCount(int32_t count, size_t minimumSize)
    {
        // Dividing the rest avoids a product that could overflow: with 100 bytes left and 20 per
        // entry, at most 5 entries pass. Callers check before reserving memory, so a damaged count
        // can't request a huge table. The result is also false if an earlier read failed, which
        // catches a count that is zero only because reading it failed.
        if (count < 0 || static_cast<size_t>(count) > Remaining() / minimumSize)
            m_Failed = true;
        return !m_Failed;
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
    bool Failed() const { return m_Failed; }
    bool Swap() const { return m_Swap; }
    // Returned by reference so that TypeTree::Read can move the position past the tree it reads.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }
    void MarkFailed() { m_Failed = true; }

private:
    const uint8_t* m_Start;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Swap;
    bool m_Failed = false;
};

SerializedFile::SerializedFile(MemoryLabel label)
    : m_Types(label)
    , m_MemLabel(label)
    , m_ObjectLabel(kMemBaseObject)
    , m_Objects(label)
    , m_ScriptTypes(label)
    , m_Externals(label)
{
}

SerializedFile::~SerializedFile()
{
    // The parked block goes back before its reader does.
    m_ParkedCursor.Finish();
    // The tolerant reader was initialised with a type's tree and plan, so it is deleted before
    // DestroyTypes frees those.
    delete m_TolerantRead;
    DestroyTypes();
    delete m_Reader;
    // The images given to OpenWithReader belong to this object from then on and are freed here
    // under kMemResource.
    for (void*& image : m_ResourceImages)
    {
        if (image != nullptr)
            FreeLabeled(image, kMemResource);
        image = nullptr;
    }
}

// The type table owns the tree and plan of each entry through plain pointers. No two entries may
// share one, or it would be freed twice.
void SerializedFile::DestroyTypes()
{
    for (SerializedType& type : m_Types)
    {
        delete type.m_TolerantPlan;
        type.m_TolerantPlan = nullptr;
        delete type.m_TypeTree;
        type.m_TypeTree = nullptr;
    }
    m_Types.Clear();
}

// fetch_sub returns the count before the decrement, so 1 marks the last holder. The
// acquire-release order makes the other holders' writes visible before the delete. A caller must
// not touch the file after giving up its reference.
void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

core::string SerializedFile::GetPathName() const
{
    return m_Reader != nullptr ? m_Reader->GetPathName() : core::string();
}

int32_t SerializedFile::Open(const char* path, void* const* resourceImages, uint64_t cacheSize, TransferOptions options,
                             uint32_t baseOffset, int64_t length)
{
    return OpenWithReader(new FileCacherRead(path, cacheSize), resourceImages, options, baseOffset, length);
}

// Takes ownership of the reader at once, even when opening then fails, so the caller must not
// delete it. A negative length means everything the reader has.
int32_t SerializedFile::OpenWithReader(CacheReaderBase* reader, void* const* resourceImages, TransferOptions options,
                                       uint32_t baseOffset, int64_t length)
{
    // The parked cursor may hold a block of the old reader, so it has to be finished before that
    // reader is deleted.
    m_ParkedCursor.Finish();
    delete m_Reader;
    m_Reader = reader;
    m_BaseOffset = baseOffset;
    m_AvailableLength = length < 0 ? reader->GetFileLength() : static_cast<uint64_t>(length);
    // A given length never reaches past what the holder really has.
    m_AvailableLength = std::min<uint64_t>(m_AvailableLength, reader->GetFileLength());
    if (resourceImages != nullptr)
    {
        for (int i = 0; i < 3; ++i)
            m_ResourceImages[i] = resourceImages[i];
    }
    m_Options = options | kTransferSerializedFile;
    // Provisional: once the header is accepted, its own byte order flag replaces this value.
    m_ByteSwap = (options & kTransferSwapEndianess) != 0 ? 1 : 0;
    return ReadHeaderAndMetadata();
}

// Checks sizes before each read and returns kOpened only when the tables are complete. On any
// other result they may be partly filled and must not be used.
int32_t SerializedFile::ReadHeaderAndMetadata()
{
    const uint64_t base = m_BaseOffset;
    // The length is tested first because the subtraction is unsigned and would wrap for a file
    // shorter than a header.
    if (m_AvailableLength < kHeaderSize || base > m_AvailableLength - kHeaderSize)
        return kInvalid;
    uint8_t header[kHeaderSize];
    if (!ReadFromCacheBlocks(*m_Reader, header, base, kHeaderSize))
        return kInvalid;
    const uint32_t metadataSize = SerializedReadBigEndian32(header);
    const uint32_t fileSize = SerializedReadBigEndian32(header + 4);
    const uint32_t version = SerializedReadBigEndian32(header + 8);
    uint32_t dataOffset = SerializedReadBigEndian32(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1)
        return kInvalid;
    // Reported apart from kInvalid so that a caller can tell a file that is too new from a damaged
    // one.
    if (version > static_cast<uint32_t>(kHighestVersion))
        return kVersionTooHigh;
    m_Version = static_cast<int32_t>(version);

    uint64_t metadataStart;
    uint32_t metadataLength;
    uint32_t dataEnd;
    uint8_t endianness;
    // Before version 9 the metadata sits at the end, with the byte order flag in front of it. With
    // a base of 0, a file size of 1000 and a metadata size of 200, the flag is at 800, the
    // metadata covers 801 to 999 and object data must end by 800.
    if (version < 9)
    {
        // A metadata size of zero would leave no room for the flag, and the subtraction of 1 below
        // would wrap.
        if (metadataSize == 0 || metadataSize > fileSize || base + fileSize > m_AvailableLength)
            return kInvalid;
        const uint64_t endiannessPosition = base + fileSize - metadataSize;
        if (!ReadFromCacheBlocks(*m_Reader, &endianness, endiannessPosition, 1))
            return kInvalid;
        metadataStart = endiannessPosition + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = fileSize - metadataSize;
    }
    else
    {
        // From version 9 on the metadata follows the header and object positions count from
        // dataOffset. The base is 64 bits wide, so adding the file size to it can't wrap at 32
        // bits.
        if (dataOffset > fileSize || base + fileSize > m_AvailableLength || fileSize == 0 || fileSize == 0xFFFFFFFFu)
            return kInvalid;
        // The metadata must lie inside the file it describes.
        if (uint64_t(kHeaderSize) + metadataSize > fileSize)
            return kInvalid;
        endianness = header[16];
        metadataStart = base + kHeaderSize;
        metadataLength = metadataSize;
        dataEnd = fileSize;
    }
    // Only 0 and 1 are valid, and the value is used directly as the swap switch for the metadata
    // and the object reads.
    if (endianness > 1)
        return kInvalid;
    m_ByteSwap = endianness;

    dynamic_array<uint8_t> metadata(kMemSerialization);
    metadata.Resize(metadataLength);
    // The length comes from the file, so a resize that didn't deliver the full size ends the open
    // here instead of writing past the buffer.
    if (metadata.size() != metadataLength)
        return kInvalid;
    if (metadataLength != 0 && !ReadFromCacheBlocks(*m_Reader, metadata.data(), metadataStart, metadataLength))
        return kInvalid;
    if (!ParseMetadata(metadata.data(), metadataLength, dataOffset, dataEnd))
        return kInvalid;
    // Runs last because it follows script and external indices, which ParseMetadata has checked by
    // then.
    ApplyTypeFixups();
    return kOpened;
}

// Adds one type and one stored class ID per entry, so both arrays match by index. ReadObjects
// relies on that for versions before 16.
bool SerializedFile::ReadTypes(MetadataReader& in, int32_t count, bool hasTrees, dynamic_array<int32_t>& storedClassIDs)
{
    for (int32_t i = 0; i < count && !in.Failed(); ++i)
    {
        m_Types.PushBack(SerializedType());
        SerializedType& type = m_Types.back();
        int32_t classID = in.Read<int32_t>();
        storedClassIDs.PushBack(classID);
        // Old files use various negative IDs here. The type keeps just -1, meaning undecided, and
        // the first object that uses it supplies the class. The stored value stays in
        // storedClassIDs because objects refer to it.
        if (m_Version < 16 && classID < 0)
            classID = -1;
        type.m_ClassID = classID;
        type.m_Class = classID >= 0 ? FindClassByID(classID) : nullptr;
        if (m_Version >= 16)
            type.m_Stripped = in.Read<uint8_t>();
        if (m_Version >= 17)
            type.m_ScriptTypeIndex = in.Read<int16_t>();
        if (m_Version >= 13)
        {
            if (classID == kSerializedMonoBehaviourClassID || type.m_Class == nullptr)
                in.ReadWords(type.m_ScriptID);
            in.ReadWords(type.m_TypeHash);
        }
        if (hasTrees && !in.Failed())
        {
            type.m_TypeTree = new TypeTree(kMemTypeTree);
            // The tree is attached to the type before it is read, so DestroyTypes frees it even
            // when the read fails.
            if (!type.m_TypeTree->Read(in.Cursor(), in.End(), m_Version, in.Swap()))
                return false;
        }
    }
    return !in.Failed();
}

// Files up to version 10 have no script table, so the reference is taken from the object's own
// bytes. The offset of m_Script is the sum of the sizes of the fields before it, which means that
// the type must have a tree.
bool SerializedFile::ExtractScript(const SerializedObjectEntry& object, const SerializedType& type,
                                   SerializedScriptType& out)
{
    const TypeTree* tree = type.m_TypeTree;
    uint64_t offset = 0;
    bool found = false;
    if (tree != nullptr && !tree->Root().IsNull())
    {
        for (TypeTreeIterator field = tree->Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        {
            if (std::strcmp(field.FieldName(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            const TypeTreeEntry& entry = field.Entry();
            // A negative size marks a field without a fixed length. The offsets after it can't be
            // computed, so the script counts as not found.
            if (entry.m_ByteSize < 0)
                break;
            // Adds the field and rounds up to 4 if the tree asks for it: after 12 bytes, a
            // one-byte field with the align flag gives 13 and then 16.
            offset += static_cast<uint32_t>(entry.m_ByteSize);
            if ((entry.m_MetaFlag & kTypeTreeAlignBytesFlag) != 0)
                offset = (offset + 3) & ~uint64_t(3);
        }
    }
    if (!found)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Script extraction failure");
        return false;
    }
    // The reference must lie inside the object's own bytes.
    if (offset + 8 > object.m_ByteSize)
        return false;
    // Two 32-bit words, file index and then path ID. The versions that come here store path IDs in
    // 32 bits.
    uint8_t bytes[8];
    if (!ReadFromCacheBlocks(*m_Reader, bytes, uint64_t(m_BaseOffset) + object.m_ByteStart + offset, 8))
        return false;
    int32_t fileIndex;
    int32_t pathID;
    std::memcpy(&fileIndex, bytes, 4);
    std::memcpy(&pathID, bytes + 4, 4);
    if (m_ByteSwap != 0)
    {
        fileIndex = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(fileIndex)));
        pathID = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(pathID)));
    }
    out.m_FileIndex = fileIndex;
    out.m_PathID = pathID;
    return true;
}

// Reads the object table and gives each entry its type. In files up to version 16 part of the
// type's description is stored per object, so types are completed, and if needed split, while the
// objects are read.
bool SerializedFile::ReadObjects(MetadataReader& in, uint32_t dataOffset, uint32_t dataEnd,
                                 dynamic_array<int32_t>& classIDs)
{
    const int32_t count = in.Read<int32_t>();
    // The smallest possible entry is a path ID of 8 or 4 bytes plus three 32-bit words, which
    // makes 20 or 16.
    if (!in.CheckCount(count, m_Version >= 14 ? 20 : 16))
        return false;
    m_Objects.Reserve(static_cast<size_t>(count));

    // Old files name an object's type by its class ID: stored class ID → the
    // first type that carries it, sorted for bisection.
    struct ClassToType
    {
        int32_t classID;
        uint32_t typeIndex;
    };
    dynamic_array<ClassToType> classToType(kMemTempAlloc);
    if (m_Version < 16)
    {
        for (size_t i = 0; i < classIDs.size() && i < m_Types.size(); ++i)
            classToType.PushBack({classIDs[i], static_cast<uint32_t>(i)});
        // A stable sort leaves types with equal IDs in table order, so lower_bound lands on the
        // first of them.
        std::stable_sort(classToType.begin(), classToType.end(),
                         [](const ClassToType& a, const ClassToType& b) { return a.classID < b.classID; });
    }
    // Per type: whether an object has set its stripped value and script index.
    dynamic_array<uint8_t> typeSeen(kMemTempAlloc);

    for (int32_t i = 0; i < count; ++i)
    {
        int64_t pathID;
        // Older path IDs have 32 bits and are sign-extended, so negative ones stay negative.
        if (m_Version < 14)
        {
            pathID = in.Read<int32_t>();
        }
        else
        {
            in.Align4();
            pathID = in.Read<int64_t>();
        }
        const uint32_t byteStart = in.Read<uint32_t>();
        const uint32_t byteSize = in.Read<uint32_t>();
        const uint32_t typeField = in.Read<uint32_t>();
        int32_t objectClassID = -1;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        // Which fields follow depends on the version, and a wrong condition would shift all later
        // entries. From version 17 on nothing follows, since the class ID, stripped value and
        // script index then come from the type table.
        if (m_Version <= 15)
            objectClassID = in.Read<int16_t>();
        if (m_Version <= 10)
            in.Skip(2);
        if (m_Version >= 11 && m_Version <= 16)
            scriptTypeIndex = in.Read<int16_t>();
        if (m_Version == 15 || m_Version == 16)
            stripped = in.Read<uint8_t>();
        // Checked for each entry, because a failed read yields zeros and the code below would take
        // them for real positions and indices.
        if (in.Failed())
            return false;

        // Added in 64 bits so that damaged values can't wrap. The end must fit into 32 bits and
        // lie within the data: with dataOffset 0x1000, a byteStart of 0x100 is stored as 0x1100.
        const uint64_t start = uint64_t(byteStart) + dataOffset;
        if (start + byteSize > 0xFFFFFFFFu || start + byteSize > dataEnd)
            return false;
        // The table is searched by bisection: path IDs must ascend strictly.
        if (!m_Objects.empty() && pathID <= m_Objects.back().m_PathID)
            return false;

        // In an old file, an object whose type ID isn't found stays with type 0. If the class of
        // that type is different, the comparison below moves the object to a type of its own.
        uint32_t typeIndex = 0;
        if (m_Version >= 16)
        {
            typeIndex = typeField;
        }
        else
        {
            const int32_t storedClassID = static_cast<int32_t>(typeField);
            const ClassToType* found =
                std::lower_bound(classToType.begin(), classToType.end(), storedClassID,
                                 [](const ClassToType& a, int32_t id) { return a.classID < id; });
            if (found != classToType.end() && found->classID == storedClassID)
                typeIndex = found->typeIndex;
        }
        if (typeIndex >= m_Types.size())
            return false;

        if (m_Version < 16)
        {
            SerializedType& type = m_Types[typeIndex];
            // An undecided type takes the class of the first object that uses it. Clearing
            // m_CompareFlag keeps ReadObject from comparing trees for this type, so m_TreeDiffers
            // keeps its value.
            if (type.m_ClassID < 0)
            {
                type.m_ClassID = objectClassID;
                type.m_Class = objectClassID >= 0 ? FindClassByID(objectClassID) : nullptr;
                type.m_CompareFlag = 0;
            }
            else if (type.m_ClassID != objectClassID)
            {
                // The call may grow m_Types and move its entries, so the reference above must not
                // be used afterwards. The next line therefore indexes the table again.
                typeIndex = static_cast<uint32_t>(
                    FindOrCreateType(objectClassID, type.m_Stripped, type.m_ScriptTypeIndex, int32_t(typeIndex)));
                m_Types[typeIndex].m_CompareFlag = 0;
            }
        }

        SerializedObjectEntry entry = {pathID, static_cast<uint32_t>(start), byteSize, typeIndex};
        if (m_Version <= 16)
        {
            if (m_Version <= 10 && m_Types[typeIndex].m_ClassID == kSerializedMonoBehaviourClassID)
            {
                SerializedScriptType script;
                if (!ExtractScript(entry, m_Types[typeIndex], script))
                    return false;
                // Objects with the same script share one entry. The position found becomes the
                // script index that later versions store directly.
                size_t position = 0;
                while (position < m_ScriptTypes.size() && (m_ScriptTypes[position].m_FileIndex != script.m_FileIndex ||
                                                           m_ScriptTypes[position].m_PathID != script.m_PathID))
                    ++position;
                if (position == m_ScriptTypes.size())
                {
                    // The index is kept in an int16_t, so positions from 32767 on are refused
                    // instead of being cut to a wrong value.
                    if (position >= 0x7fff)
                        return false;
                    m_ScriptTypes.PushBack(script);
                }
                scriptTypeIndex = static_cast<int16_t>(position);
            }
            // Types may have been added above. New ones start as unseen.
            if (typeSeen.size() < m_Types.size())
                typeSeen.ResizeFill(m_Types.size(), 0);
            SerializedType& type = m_Types[typeIndex];
            // The first object of a type sets its stripped value and script index. Later ones must
            // agree on the stripped value, or the file is refused, while another script index
            // moves the object to a matching type.
            if (typeSeen[typeIndex] == 0)
            {
                type.m_Stripped = stripped;
                type.m_ScriptTypeIndex = scriptTypeIndex;
                typeSeen[typeIndex] = 1;
            }
            else if (type.m_Stripped != stripped)
            {
                EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Invalid serialized file. File: \"%s\"",
                                GetPathName().c_str());
                return false;
            }
            else if (type.m_ScriptTypeIndex != scriptTypeIndex)
            {
                // The class is the same as the source's, so an existing type with this script
                // index is reused before a new one is made.
                typeIndex = static_cast<uint32_t>(
                    FindOrCreateType(type.m_ClassID, stripped, scriptTypeIndex, int32_t(typeIndex)));
                if (typeSeen.size() < m_Types.size())
                    typeSeen.ResizeFill(m_Types.size(), 0);
                // Marked as seen so that the next object of this type is compared with it and
                // doesn't overwrite its values.
                typeSeen[typeIndex] = 1;
                entry.m_TypeIndex = typeIndex;
            }
        }
        m_Objects.PushBack(entry);
    }
    return true;
}

// Reads the tables in their stored order, with nothing to mark where one ends and the next begins,
// so each version condition must match the format exactly. Failed reads are remembered by the
// reader and may be noticed only at a later check.
bool SerializedFile::ParseMetadata(const uint8_t* metadata, uint32_t size, uint32_t dataOffset, uint32_t dataEnd)
{
    MetadataReader in(metadata, metadata + size, m_ByteSwap != 0);
    bool hasTrees = true;
    if (m_Version >= 7)
        in.ReadString(m_EngineVersion);
    if (m_Version >= 8)
    {
        m_TargetPlatform = in.Read<int32_t>();
        if (in.Failed())
            return false;
        // A file for another platform is refused before its tables are read, with a message of its
        // own.
        if (m_TargetPlatform != kTargetPlatform)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "The file can not be loaded because it was created for another build target that is not "
                            "compatible with this platform.\nPlease make sure to build AssetBundles using the build "
                            "target platform that it is used by.\nFile's Build target is: %d\n",
                            m_TargetPlatform);
            return false;
        }
    }
    // Versions before 13 store no such flag and always carry type trees, hence the default of
    // true.
    if (m_Version >= 13)
        hasTrees = in.Read<uint8_t>() != 0;
    m_HasTypeTrees = hasTrees ? 1 : 0;

    const int32_t typeCount = in.Read<int32_t>();
    if (!in.CheckCount(typeCount, 4))
        return false;
    m_Types.Reserve(static_cast<size_t>(typeCount));
    // Kept exactly as stored, negative values included: older files name an
    // object's type by this value.
    dynamic_array<int32_t> storedClassIDs(kMemTempAlloc);
    if (!ReadTypes(in, typeCount, hasTrees, storedClassIDs))
        return false;
    if (m_Version >= 7 && m_Version <= 13)
        in.Skip(4);
    if (in.Failed() || !ReadObjects(in, dataOffset, dataEnd, storedClassIDs))
        return false;

    // Without type trees the object bytes can only be read by code with the same layout, so the
    // engine version must match. Files without objects and builtin resource files are exempt.
    if (!m_Objects.empty() && !hasTrees && (m_Options & kTransferBuiltinResourceFile) == 0)
    {
        const char* stored = m_EngineVersion.c_str();
        const char* lineFeed = std::strchr(stored, '\n');
        // If the version text contains a line feed, only the part after the first one counts and
        // it must be exactly 2. Otherwise the whole text must equal the expected version.
        const bool matches = lineFeed == nullptr ? std::strcmp(stored, kExpectedEngineVersion) == 0
                                                 : std::strcmp(lineFeed + 1, "2") == 0;
        if (!matches)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                            GetPathName().c_str(), kExpectedEngineVersion, stored);
            return false;
        }
    }

    if (m_Version >= 11)
    {
        const int32_t scriptCount = in.Read<int32_t>();
        // Two 32-bit words are the least a script entry can take. Later versions use more, but a
        // lower bound is enough for this check.
        if (!in.CheckCount(scriptCount, 8))
            return false;
        m_ScriptTypes.Reserve(static_cast<size_t>(scriptCount));
        for (int32_t i = 0; i < scriptCount && !in.Failed(); ++i)
        {
            SerializedScriptType script;
            script.m_FileIndex = in.Read<int32_t>();
            if (m_Version < 14)
            {
                script.m_PathID = in.Read<int32_t>();
            }
            else
            {
                in.Align4();
                script.m_PathID = in.Read<int64_t>();
            }
            m_ScriptTypes.PushBack(script);
        }
    }

    const int32_t externalCount = in.Read<int32_t>();
    // An empty text still takes its terminator. From version 6 on an entry needs at least 1 + 20 +
    // 1 = 22 bytes, where the 20 are four GUID words and the type.
    const size_t externalMinimum = (m_Version >= 6 ? 1 : 0) + (m_Version >= 5 ? 20 : 0) + 1;
    if (!in.CheckCount(externalCount, externalMinimum))
        return false;
    m_Externals.Reserve(static_cast<size_t>(externalCount));
    for (int32_t i = 0; i < externalCount && !in.Failed(); ++i)
    {
        m_Externals.PushBack(ExternalFileReference());
        ExternalFileReference& external = m_Externals.back();
        core::string ignored;
        if (m_Version >= 6)
            in.ReadString(ignored);
        if (m_Version >= 5)
        {
            in.ReadWords(external.m_GUID);
            external.m_Type = in.Read<int32_t>();
        }
        in.ReadString(external.m_PathName);
        // A refused path doesn't fail the file. The verdict is stored with the entry, and code
        // that follows an external has to look at it.
        external.m_Accepted = IsAcceptableExternalPath(external.m_PathName.c_str());
    }
    if (m_Version >= 5)
    {
        // The text isn't kept, but it has to be read so that the check below finds the metadata
        // used up.
        core::string userInformation;
        in.ReadString(userInformation);
    }
    // Leftover bytes mean that the tables were read out of step with the format, so they count as
    // damage too.
    if (in.Failed() || in.Remaining() != 0)
        return false;

    // Every index the tables hold must name an entry.
    const size_t scriptCount = m_ScriptTypes.size();
    for (const SerializedType& type : m_Types)
    {
        if (type.m_ScriptTypeIndex < -1 ||
            (type.m_ScriptTypeIndex >= 0 && size_t(type.m_ScriptTypeIndex) >= scriptCount))
            return false;
    }
    for (const SerializedScriptType& script : m_ScriptTypes)
    {
        // 0 names this file and n names external n - 1, so the external count itself is still
        // valid. With two externals, 0 to 2 pass and 3 fails.
        if (script.m_FileIndex < 0 || size_t(script.m_FileIndex) > m_Externals.size())
            return false;
    }
    return true;
}

// Moves objects to the classes the current code uses for them. Only type indices in the object
// table change: the old types stay, so other objects can go on using them.
void SerializedFile::ApplyTypeFixups()
{
    for (SerializedObjectEntry& object : m_Objects)
    {
        const uint32_t oldType = object.m_TypeIndex;
        const SerializedType& type = m_Types[oldType];
        if (type.m_Class == nullptr)
            continue;
        if (type.m_ClassID == kSerializedMonoBehaviourClassID)
        {
            if (type.m_ScriptTypeIndex < 0)
                continue;
            const SerializedScriptType& script = m_ScriptTypes[size_t(type.m_ScriptTypeIndex)];
            // A file index below 1 means the script is in this file, so it can't be the one from
            // the default resources. The test also keeps the subtraction below from going under
            // zero.
            if (script.m_FileIndex < 1 || script.m_PathID != kSerializedDefaultScriptPathID)
                continue;
            const ExternalFileReference& external = m_Externals[size_t(script.m_FileIndex - 1)];
            // The default resources are recognised by this GUID or by their path. The path
            // comparison is exact, so case matters here.
            const bool builtinGUID = external.m_GUID[0] == 0 && external.m_GUID[1] == 0 && external.m_GUID[2] == 14 &&
                                     external.m_GUID[3] == 0;
            if (builtinGUID || std::strcmp(external.m_PathName.c_str(), kSerializedDefaultResourcesPath) == 0)
                object.m_TypeIndex = static_cast<uint32_t>(
                    FindOrCreateType(kSerializedMonoScriptReplacementClassID, type.m_Stripped, -1, int32_t(oldType)));
            continue;
        }
        const int32_t remapped = SerializedRemappedClassID(type.m_ClassID);
        // The stripped value is kept and the script index is dropped. All arguments are evaluated
        // before the call grows m_Types, so reading them through the type reference is still
        // valid.
        if (remapped != type.m_ClassID)
            object.m_TypeIndex =
                static_cast<uint32_t>(FindOrCreateType(remapped, type.m_Stripped, -1, int32_t(oldType)));
    }
}

// Returns the index of a type with these values, adding one at the end if needed, so earlier
// indices stay valid. References into m_Types may not survive the call.
int32_t SerializedFile::FindOrCreateType(int32_t classID, uint8_t stripped, int16_t scriptTypeIndex, int32_t sourceType)
{
    // With a source of another class the search is skipped and a type is always created. It must
    // carry the layout of that source, and a type found by class, stripped value and script index
    // could have a different tree.
    if (sourceType < 0 || m_Types[size_t(sourceType)].m_ClassID == classID)
    {
        for (size_t i = 0; i < m_Types.size(); ++i)
        {
            const SerializedType& type = m_Types[i];
            if (type.m_ClassID == classID && type.m_Stripped == stripped && type.m_ScriptTypeIndex == scriptTypeIndex)
                return static_cast<int32_t>(i);
        }
    }
    SerializedType created;
    created.m_ClassID = classID;
    created.m_Class = classID >= 0 ? FindClassByID(classID) : nullptr;
    created.m_Stripped = stripped;
    created.m_ScriptTypeIndex = scriptTypeIndex;
    if (sourceType >= 0)
    {
        const SerializedType& source = m_Types[size_t(sourceType)];
        // Hash and tree go together, so a source without a hash passes on neither.
        if (!SerializedHashIsZero(source.m_TypeHash))
        {
            std::memcpy(created.m_TypeHash, source.m_TypeHash, sizeof(created.m_TypeHash));
            // Copied, not shared, because DestroyTypes deletes the tree of every type. This must
            // happen before the push below, which can invalidate the source reference.
            if (source.m_TypeTree != nullptr)
                created.m_TypeTree = new TypeTree(*source.m_TypeTree);
        }
    }
    m_Types.PushBack(created);
    return static_cast<int32_t>(m_Types.size() - 1);
}

// Bisection works because ReadObjects refuses a file whose path IDs don't ascend strictly. Returns
// null for an absent path ID.
const SerializedObjectEntry* SerializedFile::FindObject(int64_t pathID) const
{
    const SerializedObjectEntry* found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                         [](const SerializedObjectEntry& entry, int64_t id) { return entry.m_PathID < id; });
    return found != m_Objects.end() && found->m_PathID == pathID ? found : nullptr;
}

// Null has two meanings here: the object is absent, or its class isn't known to this build.
// GetObjectInfo can tell them apart.
const RuntimeClassInfo* SerializedFile::GetClassOfObject(int64_t pathID) const
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    return entry != nullptr ? m_Types[entry->m_TypeIndex].m_Class : nullptr;
}

// Each output may be null if it isn't wanted, and none is written when the object is absent. An
// object without a script reports file index -1, which no valid entry has.
bool SerializedFile::GetObjectInfo(int64_t pathID, const RuntimeClassInfo** outClass,
                                   SerializedScriptType* outScriptType, MemoryLabel* outObjectLabel) const
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    if (entry == nullptr)
        return false;
    const SerializedType& type = m_Types[entry->m_TypeIndex];
    if (outClass != nullptr)
        *outClass = type.m_Class;
    if (outScriptType != nullptr)
        *outScriptType =
            type.m_ScriptTypeIndex >= 0 ? m_ScriptTypes[size_t(type.m_ScriptTypeIndex)] : SerializedScriptType{-1, 0};
    if (outObjectLabel != nullptr)
        *outObjectLabel = m_ObjectLabel;
    return true;
}

// Appends to what the caller already has, in ascending path ID order. Objects with an unknown or
// abstract class, or one without a factory, are left out.
void SerializedFile::ListProducibleObjects(dynamic_array<int64_t>& out) const
{
    out.Reserve(out.size() + m_Objects.size());
    for (const SerializedObjectEntry& entry : m_Objects)
    {
        const RuntimeClassInfo* classInfo = m_Types[entry.m_TypeIndex].m_Class;
        if (classInfo != nullptr && classInfo->m_Factory != nullptr && !classInfo->IsAbstract())
            out.PushBack(entry.m_PathID);
    }
}

// The index counts from zero, whereas file IDs in references start at 1, so callers subtract 1
// first. Refused externals are returned as well, with m_Accepted false.
bool SerializedFile::GetExternal(int32_t index, ExternalFileReference& out) const
{
    if (index < 0 || size_t(index) >= m_Externals.size())
        return false;
    const ExternalFileReference& external = m_Externals[size_t(index)];
    out.m_PathName = external.m_PathName;
    out.m_Type = external.m_Type;
    std::memcpy(out.m_GUID, external.m_GUID, sizeof(out.m_GUID));
    out.m_Accepted = external.m_Accepted;
    return true;
}

bool SerializedFile::IsAcceptableExternalPath(const char* path)
{
    static constexpr const char kArchivePrefix[] = "archive:/";
    // What follows the archive prefix is a path inside the archive and obeys
    // the same rules as any other name: "archive://etc/passwd" is absolute.
    if (std::strncmp(path, kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0)
        path += sizeof(kArchivePrefix) - 1;
    // An empty or absolute name is refused, and so is one with a colon. That covers drive letters
    // such as C: and a second scheme behind the archive prefix, as in archive:/mem:/x.
    if (path[0] == '\0' || path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') != nullptr)
        return false;
    // No segment may climb out of the folder the file lives in.
    const char* segment = path;
    while (true)
    {
        const char* end = segment;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        // Only a segment of exactly two dots is refused, so a name like ..data passes. Depth isn't
        // counted: a/../b is refused although it stays inside the folder.
        if (end - segment == 2 && segment[0] == '.' && segment[1] == '.')
            return false;
        if (*end == '\0')
            return true;
        segment = end + 1;
    }
}

// Only logs; the object keeps what was read. The sizes are narrowed to int because the messages
// print them with %d.
void SerializedFile::ReportSizeMismatch(const RuntimeClassInfo* classInfo, uint64_t expected, uint64_t read)
{
    const int readBytes = static_cast<int>(read);
    const int expectedBytes = static_cast<int>(expected);
    if (classInfo == nullptr)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
                        readBytes, expectedBytes);
    else if (classInfo->m_ClassID == kSerializedMonoBehaviourClassID)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                        "but expected %d bytes)\nDid you #ifdef VELTO_EDITOR a section of your serialized properties "
                        "in any of your scripts?",
                        "script unknown or not yet loaded", readBytes, expectedBytes);
    else
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                        classInfo->m_ClassName, readBytes, expectedBytes);
}

// Hands the block kept from the previous read to this one, so that neighbouring objects can use it
// again. Each call must be paired with EndObjectRead, which parks the cursor once more.
void SerializedFile::BeginObjectRead(StreamReadCursor& cursor, uint64_t start, uint64_t size)
{
    // A read's own cursor is fresh: it takes the parked one's state, and a
    // nested read finds the park empty and initialises its own.
    cursor.Swap(m_ParkedCursor);
    cursor.MoveToRange(*m_Reader, start, size);
}

// Returns the position where the read stopped, and ReadObject compares it with the object's stored
// size.
uint64_t SerializedFile::EndObjectRead(StreamReadCursor& cursor)
{
    const uint64_t end = cursor.FinishRange();
    // A nested read that ended in the meantime parked its cursor: keep that one.
    if (m_ParkedCursor.HoldsBlock())
        cursor.Finish();
    else
        cursor.Swap(m_ParkedCursor);
    return end;
}

// Fills an object that already exists. If the path ID is absent it returns without touching the
// object or the outputs. outReadTolerantly is set to true by a tolerant read and is never set to
// false, so callers must initialise it.
void SerializedFile::ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** outTree,
                                bool* outReadTolerantly, Object& object)
{
    const SerializedObjectEntry* entry = FindObject(pathID);
    if (entry == nullptr)
        return;
    SerializedType& type = m_Types[entry->m_TypeIndex];
    const bool storedTree = type.m_TypeTree != nullptr && !type.m_TypeTree->Root().IsNull();
    // The comparison runs once per type: -1 means not compared yet, and the result is kept for
    // later objects of that type.
    if (m_HasTypeTrees != 0 && type.m_CompareFlag != 0 && type.m_TreeDiffers == -1)
    {
        TypeTree current(kMemTypeTree);
        BuildObjectTypeTree(object, current, m_Options | kTransferBuildForComparison);
        // 0 means that both trees exist and are equal, so the faster readers can be used. 1 means
        // that they differ or that one is missing.
        type.m_TreeDiffers =
            storedTree && !current.Root().IsNull() && TypeTreeEntriesEqual(current.Root(), type.m_TypeTree->Root()) ? 0
                                                                                                                    : 1;
    }

    TransferOptions options = m_Options | kTransferLocalReferences;
    if (m_ByteSwap != 0)
        options |= kTransferSwapEndianess | kTransferLocalReferences;
    if (mode == 1)
        options |= kTransferLoadingThread;
    object.SetIsPersistent(persistent);

    const uint64_t start = uint64_t(m_BaseOffset) + entry->m_ByteStart;
    const uint64_t size = entry->m_ByteSize;
    const RuntimeClassInfo* classInfo = object.GetClassInfo();
    // A value of -1 also leads here, so a type that is excluded from the comparison is read
    // tolerantly if it has a tree.
    if (storedTree && type.m_TreeDiffers != 0)
    {
        // The file's reader with the type's plan, unless a read of this file
        // is using them (this read is nested in it).
        std::unique_ptr<TolerantBinaryRead> nested;
        TolerantBinaryRead* transfer = nullptr;
        TolerantReadPlan* plan = nullptr;
        if (!m_TolerantReadInUse)
        {
            if (m_TolerantRead == nullptr)
                m_TolerantRead = new TolerantBinaryRead();
            if (type.m_TolerantPlan == nullptr)
                type.m_TolerantPlan = new TolerantReadPlan();
            transfer = m_TolerantRead;
            plan = type.m_TolerantPlan;
            m_TolerantReadInUse = true;
        }
        else
        {
            // The nested reader gets no plan, since the outer read may be working with the plan of
            // the same type.
            nested = std::make_unique<TolerantBinaryRead>();
            transfer = nested.get();
        }
        // The destructor clears the flag however the block is left. For a nested read the pointer
        // is null, so its end doesn't release the reader the outer one still holds.
        struct InUse
        {
            bool* flag;
            ~InUse()
            {
                if (flag != nullptr)
                    *flag = false;
            }
        } const inUse{nested == nullptr ? &m_TolerantReadInUse : nullptr};
        StreamReadCursor& cursor = transfer->Init(type.m_TypeTree->Root(), int64_t(start), int64_t(size), options,
                                                  object.GetMemoryLabel(), plan);
        BeginObjectRead(cursor, start, size);
        // Only this path resets the object first. The stored tree may lack members that the class
        // has now, and they should start from their reset values.
        object.Reset();
        object.Transfer(*transfer);
        const uint64_t end = EndObjectRead(cursor);
        // A tolerant read may end early when stored fields have no counterpart, so only reading
        // too far is reported. The two paths below expect the exact size.
        if (end > start + size)
            ReportSizeMismatch(classInfo, size, end - start);
        if (outReadTolerantly != nullptr)
            *outReadTolerantly = true;
    }
    else if (m_ByteSwap != 0)
    {
        // The layout is taken as matching here and only the byte order differs, so the fields are
        // read in the class's own order and swapped.
        SwappedBinaryRead transfer(options, object.GetMemoryLabel());
        BeginObjectRead(transfer.GetCursor(), start, size);
        object.Transfer(transfer);
        const uint64_t end = EndObjectRead(transfer.GetCursor());
        if (end != start + size)
            ReportSizeMismatch(classInfo, size, end - start);
    }
    else
    {
        DirectBinaryRead transfer(options, object.GetMemoryLabel());
        // Only the direct reader gets the resource images; the other two paths read without them.
        for (int i = 0; i < 3; ++i)
            transfer.m_ResourceImages[i] = m_ResourceImages[i];
        BeginObjectRead(transfer.GetCursor(), start, size);
        object.Transfer(transfer);
        const uint64_t end = EndObjectRead(transfer.GetCursor());
        if (end != start + size)
            ReportSizeMismatch(classInfo, size, end - start);
    }
    // The tree still belongs to the file, so the caller must not delete it or keep it longer than
    // the file. It is null if the type was stored without one.
    if (outTree != nullptr)
        *outTree = type.m_TypeTree;
    if ((options & kTransferBuiltinResourceFile) != 0)
        object.SetHideFlags(63);
}
