#pragma once
// SerializedFile: one stored object file (scene, shared assets, resources, bundle
// member), standalone or embedded at an offset inside a larger file. Opening
// validates the big-endian 20-byte header and parses the metadata (types with
// their stored type trees, the object table, script types and externals);
// ReadObject later deserializes one object with the back end its stored type
// tree calls for: direct when the tree matches the class's current one,
// tolerant when it differs, swapped for data of the other byte order.
//
// Files are outside input. Every metadata read is bounded by the metadata,
// every count by the bytes left before a table is sized, every index (types,
// script types, their file indexes) is range-checked, path IDs must ascend
// strictly, and externals whose path could point outside the data (absolute,
// "..", another scheme) are kept but marked refused, so references through them
// stay null.
//
// Threads: every call happens under the persistent manager's lock; reads of one
// file are never concurrent. The reference count is atomic.
//
// Objects are read through one cursor per file: between reads it stays parked
// with its block locked, so that the next object that starts in that block
// costs no new lock and the reader is not asked its block size and length
// again; the tolerant reader is kept per file too, with one plan per stored
// type, so that objects of a type whose stored tree differs replay the lookups
// of the one before. Reads nest (an object read may read another object of
// the file): the read in progress holds the parked cursor and the file's
// tolerant reader, and a nested read sets up its own.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/TransferOptions.h"

class CacheReaderBase;
class Object;
class TolerantBinaryRead;
class TolerantReadPlan;
class TypeTree;

struct SerializedType
{
    // Null when the class ID names no registered class.
    const RuntimeClassInfo* m_Class = nullptr;
    // The stored class ID (-1: none yet), kept for classes this build lacks.
    int32_t m_ClassID = -1;
    uint32_t m_ScriptID[4] = {0, 0, 0, 0};
    uint32_t m_TypeHash[4] = {0, 0, 0, 0};
    uint8_t m_Stripped = 0;
    // 1: the stored tree may be compared with the class's current one.
    uint8_t m_CompareFlag = 1;
    int16_t m_ScriptTypeIndex = -1;
    TypeTree* m_TypeTree = nullptr;
    // -1 not yet known, 0 same, 1 different.
    int32_t m_TreeDiffers = -1;
    // What the tolerant reader learned about m_TypeTree from this type's
    // objects; made by the first tolerant read, freed with the tree.
    TolerantReadPlan* m_TolerantPlan = nullptr;
};

struct SerializedObjectEntry
{
    int64_t m_PathID;
    uint32_t m_ByteStart; // already plus the data offset
    uint32_t m_ByteSize;
    uint32_t m_TypeIndex;
};

struct SerializedScriptType
{
    int32_t m_FileIndex; // 0 this file, n >= 1 external n - 1
    int64_t m_PathID;
};

struct ExternalFileReference
{
    core::string m_PathName;
    int32_t m_Type = 0;
    uint32_t m_GUID[4] = {0, 0, 0, 0};
    // False for a path that could leave the data folder; references through it
    // resolve to nothing.
    bool m_Accepted = true;
};

class SerializedFile
{
public:
    static constexpr int32_t kHighestVersion = 17;
    static constexpr int32_t kTargetPlatform = 9;
    static constexpr const char* kExpectedEngineVersion = "5.6.3f1";
    static constexpr uint32_t kHeaderSize = 20;
    // Open results.
    static constexpr int32_t kOpened = 0;
    static constexpr int32_t kVersionTooHigh = 1;
    static constexpr int32_t kInvalid = -1;

    explicit SerializedFile(MemoryLabel label = kMemSerialization);

    // Opens the file at path through a FileCacherRead of the given cache size.
    // resourceImages: three pointers (or null) handed to every direct read; the
    // file frees them (label Resource) when destroyed. baseOffset: where the
    // file starts in its holder. length: the end position in the holder that
    // the file may reach, compared with base offset + the stored file size
    // (not with the file size alone); -1, or more than the holder has, gives
    // the holder's length.
    int32_t Open(const char* path, void* const* resourceImages, uint64_t cacheSize, TransferOptions options,
                 uint32_t baseOffset, int64_t length);
    // The same over a reader the file takes ownership of (memory sources, tests).
    int32_t OpenWithReader(CacheReaderBase* reader, void* const* resourceImages, TransferOptions options,
                           uint32_t baseOffset, int64_t length);

    // mode 1: a read on the loading thread. outTree receives the stored tree
    // (null when none); outReadTolerantly is set when the tolerant reader ran.
    void ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** outTree, bool* outReadTolerantly,
                    Object& object);

    bool HasObject(int64_t pathID) const { return FindObject(pathID) != nullptr; }
    const RuntimeClassInfo* GetClassOfObject(int64_t pathID) const;
    bool GetObjectInfo(int64_t pathID, const RuntimeClassInfo** outClass, SerializedScriptType* outScriptType,
                       MemoryLabel* outObjectLabel) const;
    int64_t GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().m_PathID; }
    void ListProducibleObjects(dynamic_array<int64_t>& out) const;
    // False for an index outside the table.
    bool GetExternal(int32_t index, ExternalFileReference& out) const;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // At 0 the file is destroyed.
    void Release();

    // Index of the first type with the class, stripped value and script index
    // (when source is -1 or of that class), else a new type copying the source's
    // hash and tree when its hash is not zero.
    int32_t FindOrCreateType(int32_t classID, uint8_t stripped, int16_t scriptTypeIndex, int32_t sourceType);

    int32_t GetVersion() const { return m_Version; }
    bool IsSwapped() const { return m_ByteSwap != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees != 0; }
    TransferOptions GetOptions() const { return m_Options; }
    uint32_t GetBaseOffset() const { return m_BaseOffset; }
    const core::string& GetEngineVersion() const { return m_EngineVersion; }
    const dynamic_array<SerializedType>& GetTypes() const { return m_Types; }
    const dynamic_array<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<SerializedScriptType>& GetScriptTypes() const { return m_ScriptTypes; }
    const dynamic_array<ExternalFileReference>& GetExternals() const { return m_Externals; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    MemoryLabel GetMemoryLabel() const { return m_MemLabel; }
    core::string GetPathName() const;

    // Logs the size mismatch of an object read.
    static void ReportSizeMismatch(const RuntimeClassInfo* classInfo, uint64_t expected, uint64_t read);
    // Paths an external may name: relative without "..", under "archive:/".
    static bool IsAcceptableExternalPath(const char* path);

    uint8_t m_KeepOpen[2] = {0, 0};

private:
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    class MetadataReader;
    int32_t ReadHeaderAndMetadata();
    bool ParseMetadata(const uint8_t* metadata, uint32_t size, uint32_t dataOffset, uint32_t dataEnd);
    bool ReadTypes(MetadataReader& in, int32_t count, bool hasTrees, dynamic_array<int32_t>& storedClassIDs);
    bool ReadObjects(MetadataReader& in, uint32_t dataOffset, uint32_t dataEnd, dynamic_array<int32_t>& classIDs);
    bool ExtractScript(const SerializedObjectEntry& object, const SerializedType& type, SerializedScriptType& out);
    void ApplyTypeFixups();
    const SerializedObjectEntry* FindObject(int64_t pathID) const;
    void DestroyTypes();
    // Binds a read's cursor to the object's bytes, through the parked cursor
    // when it is free; EndObjectRead returns the final position and parks the
    // cursor again.
    void BeginObjectRead(StreamReadCursor& cursor, uint64_t start, uint64_t size);
    uint64_t EndObjectRead(StreamReadCursor& cursor);

    dynamic_array<SerializedType> m_Types;
    MemoryLabel m_MemLabel;
    MemoryLabel m_ObjectLabel;
    uint32_t m_BaseOffset = 0;
    uint64_t m_AvailableLength = 0;
    dynamic_array<SerializedObjectEntry> m_Objects;
    uint8_t m_ByteSwap = 0;
    TransferOptions m_Options = 0;
    uint8_t m_HasTypeTrees = 1;
    int32_t m_Version = 0;
    int32_t m_TargetPlatform = -2;
    core::string m_EngineVersion;
    dynamic_array<SerializedScriptType> m_ScriptTypes;
    dynamic_array<ExternalFileReference> m_Externals;
    CacheReaderBase* m_Reader = nullptr;
    StreamReadCursor m_ParkedCursor;
    TolerantBinaryRead* m_TolerantRead = nullptr;
    bool m_TolerantReadInUse = false;
    void* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
    std::atomic<int32_t> m_RefCount{1};
};
