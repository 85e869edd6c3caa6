// Serialized files: open results on hand-assembled and writer-made files, the
// writer matching hand-assembled bytes, round trips of engine objects through
// every version, byte order, tree choice and base offset, the back end each
// read takes, and the checks that keep damaged metadata out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/writer/SerializedFileReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
bool s_SerializedTestExtraField = false;

// A small asset: a name, two values and one reference.
class SerializedTestAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedTestAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    SerializedTestAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    void Reset() override
    {
        m_Value = 0;
        m_Ratio = 0;
        m_Extra = 77;
        m_Link = PPtr<Object>();
    }

    int32_t m_Value = 0;
    float m_Ratio = 0;
    // Stored only while s_SerializedTestExtraField is set (a field added by a
    // newer build).
    int32_t m_Extra = 77;
    PPtr<Object> m_Link;
};

template <typename TransferFunction>
void SerializedTestAsset::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
    TransferField(transfer, "m_Ratio", m_Ratio);
    if (s_SerializedTestExtraField)
        TransferField(transfer, "m_Extra", m_Extra);
    TransferField(transfer, "m_Link", m_Link);
}

// Two classes of the same layout under a retired and a current class ID.
class SerializedRetiredClass : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedRetiredClass, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    SerializedRetiredClass(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Value = 0;
};

class SerializedCurrentClass : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedCurrentClass, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    SerializedCurrentClass(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Value = 0;
};

template <typename TransferFunction>
void SerializedRetiredClass::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
}

template <typename TransferFunction>
void SerializedCurrentClass::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
}

// Stands in for a script behaviour (class 114): an enabled byte, then the
// script reference older files take the script type from.
class SerializedScriptStandIn : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedScriptStandIn, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    SerializedScriptStandIn(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Count = 0;
    PPtr<Object> m_Script;
};

template <typename TransferFunction>
void SerializedScriptStandIn::TransferFields(TransferFunction& transfer)
{
    TransferField(transfer, "m_Count", m_Count);
    TransferField(transfer, "m_Script", m_Script);
}

// Reads another object of its own file in the middle of its own read, as a
// script component reads the script it names (s_SerializedNestedRead, when
// set, does that read).
std::function<void()> s_SerializedNestedRead;

class SerializedNestingAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedNestingAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    SerializedNestingAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    void Reset() override
    {
        m_Value = 0;
        m_Extra = 77;
        m_After = 0;
    }
    int32_t m_Value = 0;
    int32_t m_Extra = 77;
    int32_t m_After = 0;
};

template <typename TransferFunction>
void SerializedNestingAsset::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
    if (s_SerializedTestExtraField)
        TransferField(transfer, "m_Extra", m_Extra);
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        if (s_SerializedNestedRead)
        {
            std::function<void()> nested;
            nested.swap(s_SerializedNestedRead);
            nested();
        }
    }
    TransferField(transfer, "m_After", m_After);
}

VELTO_IMPLEMENT_TRANSFERS(SerializedTestAsset)
VELTO_IMPLEMENT_TRANSFERS(SerializedRetiredClass)
VELTO_IMPLEMENT_TRANSFERS(SerializedCurrentClass)
VELTO_IMPLEMENT_TRANSFERS(SerializedScriptStandIn)
VELTO_IMPLEMENT_TRANSFERS(SerializedNestingAsset)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(SerializedTestAsset, "SerializedTestAsset", "", 9401, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SerializedRetiredClass, "SerializedRetiredClass", "", 1053, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SerializedCurrentClass, "SerializedCurrentClass", "", 1055, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SerializedScriptStandIn, "SerializedScriptStandIn", "", 114, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SerializedNestingAsset, "SerializedNestingAsset", "", 9404, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterSerializedAsset(&SerializedTestAsset::RegisterClass);
const TestClassRegistration s_RegisterSerializedRetired(&SerializedRetiredClass::RegisterClass);
const TestClassRegistration s_RegisterSerializedCurrent(&SerializedCurrentClass::RegisterClass);
const TestClassRegistration s_RegisterSerializedScript(&SerializedScriptStandIn::RegisterClass);
const TestClassRegistration s_RegisterSerializedNesting(&SerializedNestingAsset::RegisterClass);

using Bytes = dynamic_array<uint8_t>;

// A memory source with a name for the messages.
// Small blocks, so that the objects of the test files cross them as those of
// real files cross the file cache's blocks.
constexpr uint64_t kTestBlockSize = 256;

class NamedMemoryReader : public MemoryCacheReader
{
public:
    NamedMemoryReader(const Bytes& bytes, const char* name)
        : MemoryCacheReader(bytes, kTestBlockSize)
        , m_Name(name)
    {
    }
    core::string GetPathName() const override { return m_Name; }

private:
    core::string m_Name;
};

// What a file asked of its source: block locks (and those still held) and
// questions about the block size.
struct SourceRequests
{
    int32_t locks = 0;
    int32_t held = 0;
    int32_t sizeQuestions = 0;
};

class CountingMemoryReader : public NamedMemoryReader
{
public:
    CountingMemoryReader(const Bytes& bytes, SourceRequests& requests)
        : NamedMemoryReader(bytes, "counted.assets")
        , m_Requests(requests)
    {
    }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        ++m_Requests.locks;
        ++m_Requests.held;
        MemoryCacheReader::LockCacheBlock(block, start, end);
    }
    void UnlockCacheBlock(int32_t block) override
    {
        --m_Requests.held;
        MemoryCacheReader::UnlockCacheBlock(block);
    }
    uint64_t GetCacheSize() const override
    {
        ++m_Requests.sizeQuestions;
        return MemoryCacheReader::GetCacheSize();
    }

private:
    SourceRequests& m_Requests;
};

// Maps references between the objects of one file and their path IDs, for the
// writer and for reading back: what the persistent manager does in the engine.
class SerializedTestMapper : public SerializedFileReferenceMapper
{
public:
    void Map(Object* object, int64_t pathID)
    {
        m_PathOf[object->GetInstanceID()] = pathID;
        m_IDOf[pathID] = object->GetInstanceID();
    }
    // Writing installs this mapper over the one in place and restores it after.
    void BeginWritingFile() override
    {
        m_Previous = s_Active;
        Install();
    }
    void EndWritingFile() override
    {
        if (m_Previous != nullptr)
            m_Previous->Install();
        else
            Remove();
    }
    void GetExternals(dynamic_array<ExternalFileReference>& out) override { out = m_Externals; }

    void Install()
    {
        s_Active = this;
        PersistentManagerHooks hooks;
        hooks.instanceIDToLocalRef = [](InstanceID id, LocalObjectRef& out)
        {
            out = LocalObjectRef();
            auto found = s_Active->m_PathOf.find(id);
            if (found != s_Active->m_PathOf.end())
                out.m_PathID = found->second;
        };
        hooks.localRefToInstanceID = [](const LocalObjectRef& ref, InstanceID& out)
        {
            auto found = s_Active->m_IDOf.find(ref.m_PathID);
            out = ref.m_FileID == 0 && found != s_Active->m_IDOf.end() ? found->second : 0;
        };
        SetPersistentManagerHooks(&hooks);
    }
    static void Remove()
    {
        SetPersistentManagerHooks(nullptr);
        s_Active = nullptr;
    }

    std::map<InstanceID, int64_t> m_PathOf;
    std::map<int64_t, InstanceID> m_IDOf;
    dynamic_array<ExternalFileReference> m_Externals;
    SerializedTestMapper* m_Previous = nullptr;
    static SerializedTestMapper* s_Active;
};
SerializedTestMapper* SerializedTestMapper::s_Active = nullptr;

// Little-endian bytes assembled by hand, after the format's tables.
class FixtureBytes
{
public:
    FixtureBytes& U8(uint8_t value)
    {
        m_Bytes.PushBack(value);
        return *this;
    }
    FixtureBytes& U16(uint16_t value) { return Raw(&value, 2); }
    FixtureBytes& U32(uint32_t value) { return Raw(&value, 4); }
    FixtureBytes& U64(uint64_t value) { return Raw(&value, 8); }
    FixtureBytes& BE32(uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            U8(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    FixtureBytes& Text(const char* text) { return Raw(text, std::strlen(text) + 1); }
    FixtureBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            m_Bytes.PushBack(bytes[i]);
        return *this;
    }
    FixtureBytes& ZerosTo(size_t size)
    {
        while (m_Bytes.size() < size)
            m_Bytes.PushBack(0);
        return *this;
    }
    size_t Size() const { return m_Bytes.size(); }
    Bytes m_Bytes;
};

std::vector<uint8_t> ToVector(const Bytes& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint32_t LoadU32(const Bytes& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void StoreU32(Bytes& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void StoreBE32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

class SerializedFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        s_SerializedTestExtraField = false;
        // References read from files resolve through a mapper; this one knows
        // no objects, so they read as null.
        m_NoObjects.Install();
    }
    void TearDown() override
    {
        s_SerializedTestExtraField = false;
        s_SerializedNestedRead = nullptr;
        SerializedTestMapper::Remove();
        for (SerializedFile* file : m_Files)
            file->Release();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Unlink(*it);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
    }

    // Takes hierarchy links off so that the objects are destroyed one by one.
    static void Unlink(Object* object)
    {
        if (GameObject* gameObject = ObjectCast<GameObject>(object))
        {
            while (gameObject->GetComponentCount() != 0)
                gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        }
        if (Transform* transform = ObjectCast<Transform>(object))
            const_cast<dynamic_array<Transform*>&>(transform->GetChildren()).Clear();
    }

    template <typename T>
    T* Make()
    {
        T* object = NewTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }

    Object* Produce(const RuntimeClassInfo* classInfo)
    {
        Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }

    // Opens a copy of the bytes kept for the file's life; the file is released
    // at the end of the test.
    SerializedFile* Open(const Bytes& bytes, int32_t& result, TransferOptions options = 0, uint32_t baseOffset = 0,
                         int64_t length = -1, const char* name = "fixture.assets")
    {
        m_Sources.emplace_back(bytes);
        SerializedFile* file = new SerializedFile();
        m_Files.push_back(file);
        result =
            file->OpenWithReader(new NamedMemoryReader(m_Sources.back(), name), nullptr, options, baseOffset, length);
        return file;
    }

    int32_t OpenResult(const Bytes& bytes, TransferOptions options = 0)
    {
        int32_t result;
        Open(bytes, result, options);
        return result;
    }

    // Opens the bytes over a reader that counts what the file asks of it.
    SerializedFile* OpenCounted(const Bytes& bytes, SourceRequests& requests)
    {
        m_Sources.emplace_back(bytes);
        SerializedFile* file = new SerializedFile();
        m_Files.push_back(file);
        EXPECT_EQ(0, file->OpenWithReader(new CountingMemoryReader(m_Sources.back(), requests), nullptr, 0, 0, -1));
        return file;
    }

    SerializedTestAsset* MakeAsset(const char* name, int32_t value)
    {
        SerializedTestAsset* asset = Make<SerializedTestAsset>();
        asset->SetName(name);
        asset->m_Value = value;
        asset->m_Ratio = 0.25f;
        return asset;
    }

    // One asset at path ID 1.
    Bytes WriteAsset(const SerializedFileWriterSettings& settings, const char* name = "Crate", int32_t value = 42)
    {
        SerializedTestAsset* asset = MakeAsset(name, value);
        SerializedFileWriter writer(settings);
        writer.AddObject(1, *asset);
        Bytes bytes;
        EXPECT_TRUE(writer.Write(bytes));
        return bytes;
    }

    static SerializedFileWriterSettings Settings(int32_t version, bool trees = true, bool bigEndian = false)
    {
        SerializedFileWriterSettings settings;
        settings.m_Version = version;
        settings.m_TypeTrees = trees;
        settings.m_BigEndian = bigEndian;
        return settings;
    }

    SerializedTestMapper m_NoObjects;
    std::vector<Object*> m_Objects;
    std::vector<SerializedFile*> m_Files;
    std::deque<Bytes> m_Sources;
};

// The data of a SerializedTestAsset named "Crate" with value 42, ratio 0.25 and
// no link: name (length, text, padding), value, ratio, link (file, path).
void AppendCrateData(FixtureBytes& out)
{
    out.U32(5).Raw("Crate", 5).U8(0).U8(0).U8(0).U32(42);
    const float ratio = 0.25f;
    out.Raw(&ratio, 4).U32(0).U64(0);
}
constexpr uint32_t kCrateDataSize = 32;

uint32_t CrateTypeHash(uint32_t (&hash)[4])
{
    SerializedTestAsset probe(kMemBaseObject, kCreateObjectDefault);
    TypeTree tree;
    BuildObjectTypeTree(probe, tree, kTransferNoOptions);
    SerializedFileWriter::TypeHash(tree, hash);
    return hash[0];
}

TEST_F(SerializedFileTest, WriterMatchesHandAssembledFiles)
{
    uint32_t hash[4];
    CrateTypeHash(hash);

    // Version 17 without trees, one object at path ID 1.
    FixtureBytes v17;
    v17.BE32(73).BE32(0).BE32(17).BE32(96).U8(0).U8(0).U8(0).U8(0);
    v17.Text("5.6.3f1").U32(9).U8(0);                    // engine version, platform, no trees
    v17.U32(1).U32(9401).U8(0).U16(0xFFFF);              // one type: class, stripped, no script
    v17.Raw(hash, 16);                                   // type hash (a registered class: no script ID)
    v17.U32(1).U64(1).U32(0).U32(kCrateDataSize).U32(0); // one object, path ID aligned at 44
    v17.U32(0).U32(0).Text("");                          // no script types, no externals, no user text
    ASSERT_EQ(93u, v17.Size());
    v17.ZerosTo(96);
    AppendCrateData(v17);
    StoreBE32(v17.m_Bytes, 4, static_cast<uint32_t>(v17.Size()));
    EXPECT_EQ(ToVector(v17.m_Bytes), ToVector(WriteAsset(Settings(17, false))));

    // Version 14 with an engine text of 9 bytes: the object entry starts at
    // metadata position 42 (= 2 mod 4), so 2 bytes are skipped before the path ID.
    FixtureBytes v14;
    v14.BE32(77).BE32(0).BE32(14).BE32(112).U8(0).U8(0).U8(0).U8(0);
    v14.Text("abcdef\n2").U32(9).U8(0).U32(1).U32(9401).Raw(hash, 16).U32(1);
    ASSERT_EQ(20u + 42u, v14.Size());
    v14.U16(0).U64(0x123456789AB).U32(0).U32(kCrateDataSize).U32(9401).U16(9401).U16(0xFFFF);
    v14.U32(0).U32(0).Text("");
    ASSERT_EQ(97u, v14.Size());
    v14.ZerosTo(112);
    AppendCrateData(v14);
    StoreBE32(v14.m_Bytes, 4, static_cast<uint32_t>(v14.Size()));
    SerializedFileWriterSettings settings14 = Settings(14, false);
    settings14.m_EngineVersion = "abcdef\n2";
    SerializedTestAsset* asset = MakeAsset("Crate", 42);
    SerializedFileWriter writer(settings14);
    writer.AddObject(0x123456789AB, *asset);
    Bytes written;
    ASSERT_TRUE(writer.Write(written));
    EXPECT_EQ(ToVector(v14.m_Bytes), ToVector(written));

    int32_t result;
    SerializedFile* file = Open(v14.m_Bytes, result);
    ASSERT_EQ(SerializedFile::kOpened, result);
    EXPECT_TRUE(file->HasObject(0x123456789AB));
    EXPECT_EQ(0x123456789AB, file->GetHighestPathID());
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    file->ReadObject(0x123456789AB, 0, true, nullptr, nullptr, *read);
    EXPECT_EQ(42, read->m_Value);
    EXPECT_STREQ("Crate", read->GetName());
}

TEST_F(SerializedFileTest, VersionEightKeepsTheMetadataAtTheEnd)
{
    // Data first (from offset 24), then the endianness byte and the metadata:
    // no engine-version check and no tree flag, so the nested tree is present.
    FixtureBytes file;
    file.BE32(0).BE32(0).BE32(8).BE32(0).U32(0);
    file.ZerosTo(24);
    file.U32(7).U32(0x01020304);
    const size_t metadataAt = file.Size();
    file.U8(0); // little-endian
    file.Text("5.6.3f1").U32(9).U32(1).U32(9401);
    // Nested tree: Base (SerializedTestAsset) with one child "int m_Value".
    file.Text("SerializedTestAsset").Text("Base").U32(0xFFFFFFFF).U32(0).U32(0).U32(1).U32(0).U32(1);
    file.Text("int").Text("m_Value").U32(4).U32(1).U32(0).U32(1).U32(0).U32(0);
    file.U32(0);                                                  // reserved
    file.U32(1).U32(3).U32(28).U32(4).U32(9401).U16(9401).U16(0); // object 3: the second word
    file.U32(0).Text("");                                         // no externals, no user text
    StoreBE32(file.m_Bytes, 0, static_cast<uint32_t>(file.Size() - metadataAt));
    StoreBE32(file.m_Bytes, 4, static_cast<uint32_t>(file.Size()));

    int32_t result;
    SerializedFile* opened = Open(file.m_Bytes, result);
    ASSERT_EQ(SerializedFile::kOpened, result);
    EXPECT_TRUE(opened->HasTypeTrees());
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    bool tolerant = false;
    const TypeTree* tree = nullptr;
    opened->ReadObject(3, 0, false, &tree, &tolerant, *read);
    EXPECT_TRUE(tolerant);
    ASSERT_NE(nullptr, tree);
    EXPECT_STREQ("m_Value", tree->Root().FirstChild().FieldName());
    EXPECT_EQ(0x01020304, read->m_Value);
}

TEST_F(SerializedFileTest, OpenResults)
{
    const Bytes good = WriteAsset(Settings(17));
    const uint32_t fileSize = static_cast<uint32_t>(good.size());
    struct Case
    {
        const char* name;
        Bytes bytes;
        TransferOptions options;
        int32_t expected;
        const char* error;
    };
    auto patched = [&](size_t at, uint32_t bigEndianValue)
    {
        Bytes bytes(good);
        StoreBE32(bytes, at, bigEndianValue);
        return bytes;
    };
    // The object's byte size in the metadata of a one-object version-17 file
    // with trees: find it after the path ID 1.
    Bytes pastEnd(good);
    Bytes strayByte(good);
    {
        const uint32_t metadataSize =
            (uint32_t(good[0]) << 24) | (uint32_t(good[1]) << 16) | (uint32_t(good[2]) << 8) | good[3];
        // The object entry: path ID 1 (two words), start 0, size.
        size_t at = 20;
        while (at + 16 <= 20u + metadataSize &&
               !(LoadU32(good, at) == 1 && LoadU32(good, at + 4) == 0 && LoadU32(good, at + 8) == 0 &&
                 LoadU32(good, at + 12) == kCrateDataSize))
            ++at;
        const size_t sizeAt = at + 12;
        ASSERT_LT(sizeAt, 20u + metadataSize);
        StoreU32(pastEnd, sizeAt, LoadU32(good, sizeAt) + 1);
        // One more metadata byte than the parse consumes.
        StoreBE32(strayByte, 0, metadataSize + 1);
    }
    SerializedFileWriterSettings platform13 = Settings(15);
    platform13.m_TargetPlatform = 13;
    SerializedFileWriterSettings wrongVersion = Settings(17, false);
    wrongVersion.m_EngineVersion = "5.6.3f2";

    std::vector<Case> cases;
    cases.push_back({"version 17", good, 0, 0, nullptr});
    cases.push_back({"version 18", patched(8, 18), 0, 1, nullptr});
    cases.push_back({"version 1", patched(8, 1), 0, -1, nullptr});
    cases.push_back({"metadata size all ones", patched(0, 0xFFFFFFFF), 0, -1, nullptr});
    cases.push_back({"empty metadata", patched(0, 0), 0, -1, nullptr});
    cases.push_back({"object one byte past the data end", pastEnd, 0, -1, nullptr});
    cases.push_back({"stray metadata byte", strayByte, 0, -1, nullptr});
    cases.push_back({"data offset past the file", patched(12, fileSize + 1), 0, -1, nullptr});
    cases.push_back({"file size past the holder", patched(4, fileSize + 1), 0, -1, nullptr});
    cases.push_back({"endianness 2",
                     [&]
                     {
                         Bytes b(good);
                         b[16] = 2;
                         return b;
                     }(),
                     0, -1, nullptr});
    cases.push_back({"shorter than a header",
                     [&]
                     {
                         Bytes b(good);
                         b.Resize(19);
                         return b;
                     }(),
                     0, -1, nullptr});
    cases.push_back({"target platform 13", WriteAsset(platform13), 0, -1,
                     "The file can not be loaded because it was created for another build target that is not "
                     "compatible with this platform.\nPlease make sure to build AssetBundles using the build target "
                     "platform that it is used by.\nFile's Build target is: 13\n"});
    cases.push_back({"engine version 5.6.3f2", WriteAsset(wrongVersion), 0, -1,
                     "Invalid serialized file version. File: \"fixture.assets\". Expected version: 5.6.3f1. Actual "
                     "version: 5.6.3f2."});
    cases.push_back({"engine version 5.6.3f2, built-in resources", WriteAsset(wrongVersion),
                     kTransferBuiltinResourceFile, 0, nullptr});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        EXPECT_EQ(c.expected, OpenResult(c.bytes, c.options));
        if (c.error != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Errors());
        else
            EXPECT_TRUE(log.Errors().empty());
    }
}

TEST_F(SerializedFileTest, RetiredClassIDsReadAsTheirSuccessor)
{
    SerializedRetiredClass* old = Make<SerializedRetiredClass>();
    old->m_Value = 5;
    SerializedFileWriter writer(Settings(17));
    writer.AddObject(4, *old);
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));
    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(SerializedCurrentClass::GetClassInfoStatic(), file->GetClassOfObject(4));
    SerializedCurrentClass* read = Make<SerializedCurrentClass>();
    bool tolerant = false;
    ScopedLogCapture log;
    file->ReadObject(4, 0, true, nullptr, &tolerant, *read);
    EXPECT_EQ(5, read->m_Value);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SerializedFileTest, OlderFilesNameTypesByTheStoredClassID)
{
    // Version 15 without trees: an asset, then a script behaviour whose type
    // entry and object both say -2, as files of scripts once did. The object
    // finds its own type (not the first one), which takes the object's class.
    SerializedFileWriter writer(Settings(15, false));
    writer.AddObject(1, *MakeAsset("A", 1));
    writer.AddObject(2, *Make<SerializedScriptStandIn>());
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));
    const size_t secondClassAt = 20 + 37;
    const size_t secondObjectTypeAt = 20 + 124;
    ASSERT_EQ(114u, LoadU32(bytes, secondClassAt));
    ASSERT_EQ(114u, LoadU32(bytes, secondObjectTypeAt));
    StoreU32(bytes, secondClassAt, uint32_t(-2));
    StoreU32(bytes, secondObjectTypeAt, uint32_t(-2));

    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    ASSERT_EQ(2u, file->GetTypes().size());
    EXPECT_EQ(1u, file->GetObjects()[1].m_TypeIndex);
    EXPECT_EQ(114, file->GetTypes()[1].m_ClassID);
    EXPECT_EQ(0, file->GetTypes()[1].m_CompareFlag);
    EXPECT_EQ(SerializedScriptStandIn::GetClassInfoStatic(), file->GetClassOfObject(2));
}

TEST_F(SerializedFileTest, ReadObjectChoosesTheBackEndByTheStoredTree)
{
    const Bytes bytes = WriteAsset(Settings(17));

    int32_t result;
    SerializedFile* same = Open(bytes, result);
    ASSERT_EQ(0, result);
    SerializedTestAsset* direct = Make<SerializedTestAsset>();
    bool tolerant = false;
    const TypeTree* tree = nullptr;
    same->ReadObject(1, 0, true, &tree, &tolerant, *direct);
    EXPECT_FALSE(tolerant);
    EXPECT_NE(nullptr, tree);
    EXPECT_EQ(42, direct->m_Value);
    EXPECT_TRUE(direct->IsPersistent());
    EXPECT_EQ(0u, same->GetTypes()[0].m_TreeDiffers == 0 ? 0u : 1u);

    // A newer build added m_Extra: the stored tree differs, the tolerant reader
    // runs, the added field keeps its default.
    s_SerializedTestExtraField = true;
    SerializedFile* differs = Open(bytes, result);
    ASSERT_EQ(0, result);
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    ScopedLogCapture log;
    differs->ReadObject(1, 1, false, nullptr, &tolerant, *read);
    EXPECT_TRUE(tolerant);
    EXPECT_EQ(42, read->m_Value);
    EXPECT_EQ(0.25f, read->m_Ratio);
    EXPECT_EQ(77, read->m_Extra);
    EXPECT_STREQ("Crate", read->GetName());
    EXPECT_FALSE(read->IsPersistent());
    EXPECT_TRUE(log.Errors().empty());

    // An absent path ID reads nothing and leaves the flag alone.
    bool untouched = false;
    differs->ReadObject(99, 0, true, nullptr, &untouched, *read);
    EXPECT_FALSE(untouched);
}

// A file lives on after the thread that first read from it: the player reads
// a scene's objects on the main thread and closes the unused files on the
// loading thread. The tolerant reader the file keeps must be freeable there.
TEST_F(SerializedFileTest, AFileReadOnOneThreadIsReleasedOnAnother)
{
    const Bytes bytes = WriteAsset(Settings(17));
    s_SerializedTestExtraField = true;
    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    m_Files.pop_back();
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    bool tolerant = false;
    file->ReadObject(1, 0, true, nullptr, &tolerant, *read);
    ASSERT_TRUE(tolerant);

    ScopedLogCapture log;
    std::thread([file] { file->Release(); }).join();
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

// The objects of a file are read through one cursor: objects that start in the
// block the last one ended in lock nothing new and the source is not asked
// its block size again; the tolerant reader keeps what it learned about a
// stored type from one object to the next.
TEST_F(SerializedFileTest, ObjectsOfAFileShareOneCursor)
{
    constexpr int64_t kCount = 24;
    SerializedFileWriter writer(Settings(17));
    for (int64_t id = 1; id <= kCount; ++id)
        writer.AddObject(id, *MakeAsset("Crate", int32_t(100 + id)));
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));

    for (const bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "tolerant" : "direct");
        s_SerializedTestExtraField = tolerant;
        SourceRequests requests;
        SerializedFile* file = OpenCounted(bytes, requests);
        std::set<uint64_t> blocks;
        for (const SerializedObjectEntry& entry : file->GetObjects())
        {
            for (uint64_t at = entry.m_ByteStart; at < uint64_t(entry.m_ByteStart) + entry.m_ByteSize; ++at)
                blocks.insert(at / kTestBlockSize);
        }
        const SourceRequests opened = requests;
        for (int64_t id = 1; id <= kCount; ++id)
        {
            SerializedTestAsset* read = Make<SerializedTestAsset>();
            bool readTolerantly = false;
            file->ReadObject(id, 0, true, nullptr, &readTolerantly, *read);
            EXPECT_EQ(readTolerantly, tolerant);
            EXPECT_EQ(read->m_Value, int32_t(100 + id));
            EXPECT_EQ(read->m_Ratio, 0.25f);
            EXPECT_EQ(read->m_Extra, 77);
            EXPECT_STREQ(read->GetName(), "Crate");
        }
        // One lock per block the objects cover when read in order; the tolerant
        // reader may go back into a block for a field it looks up twice.
        EXPECT_LT(requests.locks - opened.locks, int32_t(kCount));
        if (!tolerant)
        {
            EXPECT_EQ(requests.locks - opened.locks, int32_t(blocks.size()));
        }
        EXPECT_LE(requests.sizeQuestions - opened.sizeQuestions, 1);
        EXPECT_LE(requests.held, 1);
        const SerializedType& type = file->GetTypes()[0];
        EXPECT_EQ(type.m_TolerantPlan != nullptr && type.m_TolerantPlan->GetStepCount() != 0, tolerant);
        m_Files.erase(std::find(m_Files.begin(), m_Files.end(), file));
        file->Release();
        EXPECT_EQ(requests.held, 0);
    }
}

// A read inside another read of the same file (a component reading the
// script it names) gets a cursor and a tolerant reader of its own; the outer
// read goes on where it was, and no block stays locked.
TEST_F(SerializedFileTest, ANestedReadLeavesTheOuterReadWhereItWas)
{
    SerializedFileWriter writer(Settings(17));
    for (int64_t id = 1; id <= 3; ++id)
    {
        SerializedNestingAsset* asset = Make<SerializedNestingAsset>();
        asset->m_Value = int32_t(id);
        asset->m_After = int32_t(11 * id);
        writer.AddObject(id, *asset);
    }
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));

    for (const bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "tolerant" : "direct");
        s_SerializedTestExtraField = tolerant;
        SourceRequests requests;
        SerializedFile* file = OpenCounted(bytes, requests);
        std::vector<SerializedNestingAsset*> reads;
        for (int i = 0; i < 4; ++i)
            reads.push_back(Make<SerializedNestingAsset>());
        // 1 reads 3 inside its own read, which reads 2 inside its own; then 2
        // again on its own.
        s_SerializedNestedRead = [&]
        {
            s_SerializedNestedRead = [&] { file->ReadObject(2, 0, true, nullptr, nullptr, *reads[2]); };
            file->ReadObject(3, 0, true, nullptr, nullptr, *reads[1]);
        };
        file->ReadObject(1, 0, true, nullptr, nullptr, *reads[0]);
        file->ReadObject(2, 0, true, nullptr, nullptr, *reads[3]);
        const int32_t expected[][2] = {{1, 11}, {3, 33}, {2, 22}, {2, 22}};
        for (size_t i = 0; i < reads.size(); ++i)
        {
            EXPECT_EQ(reads[i]->m_Value, expected[i][0]) << i;
            EXPECT_EQ(reads[i]->m_After, expected[i][1]) << i;
            EXPECT_EQ(reads[i]->m_Extra, 77) << i;
        }
        EXPECT_LE(requests.held, 1);
        m_Files.erase(std::find(m_Files.begin(), m_Files.end(), file));
        file->Release();
        EXPECT_EQ(requests.held, 0);
    }
}

TEST_F(SerializedFileTest, ShortReadReportsTheBuiltinClassMismatch)
{
    // A name of 72 characters makes the object 96 bytes; the table then claims 100.
    const std::string name(72, 'n');
    Bytes bytes = WriteAsset(Settings(17, false), name.c_str());
    const size_t sizeAt = 20 + 56; // after engine text, platform, flag, one type, count and path ID
    ASSERT_EQ(96u, LoadU32(bytes, sizeAt));
    StoreU32(bytes, sizeAt, 100);
    bytes.ResizeFill(bytes.size() + 4, 0);
    StoreBE32(bytes, 4, static_cast<uint32_t>(bytes.size()));

    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    ScopedLogCapture log;
    file->ReadObject(1, 0, true, nullptr, nullptr, *read);
    EXPECT_EQ(std::vector<std::string>{"Mismatched serialization in the builtin class 'SerializedTestAsset'. (Read 96 "
                                       "bytes but expected 100 bytes)"},
              log.Errors());
    EXPECT_EQ(42, read->m_Value);
}

TEST_F(SerializedFileTest, BuiltinResourceFilesHideTheirObjects)
{
    const Bytes bytes = WriteAsset(Settings(17));
    int32_t result;
    SerializedFile* file = Open(bytes, result, kTransferBuiltinResourceFile, 0, -1, "library/velto default resources");
    ASSERT_EQ(0, result);
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    file->ReadObject(1, 0, true, nullptr, nullptr, *read);
    EXPECT_EQ(63u, read->GetHideFlags());
}

TEST_F(SerializedFileTest, OpensAFileOnDiskInsideAHolder)
{
    // A big-endian file at offset 12 of a holder that goes on after it.
    SerializedFileWriterSettings settings = Settings(17, true, true);
    settings.m_BaseOffset = 12;
    Bytes bytes = WriteAsset(settings);
    const size_t fileEnd = bytes.size();
    bytes.ResizeFill(fileEnd + 5, 0xEE);
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    const std::string path = temp.Path() + "/holder.bin";
    WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    CreateFileSystemRoot();
    AsyncReadManager::Initialize();

    // The file frees its resource images with it.
    void* images[3] = {AllocateLabeled(64, 16, kMemResource, kAllocateOptionNone, __FILE__, __LINE__), nullptr,
                       nullptr};
    SerializedFile* file = new SerializedFile();
    ASSERT_EQ(0, file->Open(path.c_str(), images, 7168, 0, 12, -1));
    EXPECT_TRUE(file->IsSwapped());
    SerializedTestAsset* read = Make<SerializedTestAsset>();
    file->ReadObject(1, 0, true, nullptr, nullptr, *read);
    EXPECT_EQ(42, read->m_Value);
    EXPECT_STREQ("Crate", read->GetName());
    file->Release();

    // A length that ends before the file does: invalid.
    SerializedFile* cut = new SerializedFile();
    EXPECT_EQ(-1, cut->Open(path.c_str(), nullptr, 7168, 0, 12, static_cast<int64_t>(fileEnd - 1)));
    cut->Release();
    AsyncReadManager::Shutdown();
}

// Writes the scene (two game objects with transforms, one the other's child,
// and a TagManager), reads it back into new objects and writes those again.
struct RoundTripCase
{
    int32_t version;
    bool bigEndian;
    bool trees;
    uint32_t baseOffset;
};

class SerializedFileRoundTrip : public SerializedFileTest, public testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(SerializedFileRoundTrip, ObjectsReadBackEqualAndRewriteIdentically)
{
    const RoundTripCase param = GetParam();
    SerializedFileWriterSettings settings = Settings(param.version, param.trees, param.bigEndian);
    settings.m_BaseOffset = param.baseOffset;

    GameObject* hero = Make<GameObject>();
    Transform* heroTransform = Make<Transform>();
    GameObject* child = Make<GameObject>();
    Transform* childTransform = Make<Transform>();
    TagManager* tags = Make<TagManager>();
    hero->SetName("Hero");
    hero->SetLayer(9);
    hero->SetTag(6);
    hero->AttachComponentNoNotify(heroTransform);
    child->SetName("Sword");
    child->AttachComponentNoNotify(childTransform);
    heroTransform->SetSerializedTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(4, 5, 6));
    childTransform->SetSerializedTRS(Vector3f(-1, 0.5f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    heroTransform->AppendChildLink(childTransform);
    tags->RegisterTag(20000, "Enemy");
    tags->RegisterLayer(8, "Lava");

    const std::vector<std::pair<Object*, int64_t>> sources = {
        {hero, 1}, {heroTransform, 2}, {child, 3}, {childTransform, 4}, {tags, 7}};
    SerializedTestMapper writeMapper;
    SerializedFileWriter writer(settings);
    writer.SetReferenceMapper(&writeMapper);
    // Added out of order: the file lists them by path ID.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    {
        writeMapper.Map(it->first, it->second);
        writer.AddObject(it->second, *it->first);
    }
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));

    int32_t result;
    SerializedFile* file = Open(bytes, result, 0, param.baseOffset);
    ASSERT_EQ(0, result);
    EXPECT_EQ(param.bigEndian, file->IsSwapped());
    EXPECT_EQ(param.trees || param.version < 13, file->HasTypeTrees());
    ASSERT_EQ(5u, file->GetObjects().size());
    for (const SerializedObjectEntry& entry : file->GetObjects())
        EXPECT_EQ(0u, (param.baseOffset + entry.m_ByteStart) % 8);

    // Every object first, so that references resolve while reading.
    SerializedTestMapper readMapper;
    std::vector<std::pair<Object*, int64_t>> reads;
    for (const auto& source : sources)
    {
        Object* object = Produce(file->GetClassOfObject(source.second));
        ASSERT_NE(nullptr, object);
        readMapper.Map(object, source.second);
        reads.emplace_back(object, source.second);
    }
    readMapper.Install();
    ScopedLogCapture log;
    for (const auto& read : reads)
    {
        bool tolerant = false;
        file->ReadObject(read.second, 0, true, nullptr, &tolerant, *read.first);
        EXPECT_FALSE(tolerant);
    }
    m_NoObjects.Install();
    EXPECT_TRUE(log.Errors().empty());

    GameObject& heroRead = *static_cast<GameObject*>(reads[0].first);
    Transform& heroTransformRead = *static_cast<Transform*>(reads[1].first);
    EXPECT_STREQ("Hero", heroRead.GetName());
    EXPECT_EQ(9u, heroRead.GetLayer());
    EXPECT_EQ(6, heroRead.GetTag());
    ASSERT_EQ(1u, heroRead.GetComponentCount());
    EXPECT_EQ(&heroTransformRead, heroRead.GetComponentAtIndex(0));
    EXPECT_EQ(3.0f, heroTransformRead.GetSerializedLocalPosition().z);
    ASSERT_EQ(1u, heroTransformRead.GetChildrenCount());
    EXPECT_EQ(reads[3].first, heroTransformRead.GetChild(0));
    EXPECT_EQ(&heroTransformRead, static_cast<Transform*>(reads[3].first)->GetParent());
    TagManager& tagsRead = *static_cast<TagManager*>(reads[4].first);
    EXPECT_EQ(20000, tagsRead.TagFromName("Enemy"));
    EXPECT_EQ("Lava", std::string(tagsRead.LayerName(8).c_str()));

    // Read and rewritten: the same bytes.
    SerializedFileWriter rewriter(settings);
    rewriter.SetReferenceMapper(&readMapper);
    for (const auto& read : reads)
        rewriter.AddObject(read.second, *read.first);
    Bytes rewritten;
    ASSERT_TRUE(rewriter.Write(rewritten));
    EXPECT_EQ(ToVector(bytes), ToVector(rewritten));
}

std::string RoundTripName(const testing::TestParamInfo<RoundTripCase>& info)
{
    return "V" + std::to_string(info.param.version) + (info.param.bigEndian ? "Big" : "Little") +
           (info.param.trees ? "Trees" : "NoTrees") + "Base" + std::to_string(info.param.baseOffset);
}

INSTANTIATE_TEST_SUITE_P(Formats, SerializedFileRoundTrip,
                         testing::Values(RoundTripCase{17, false, true, 0}, RoundTripCase{17, true, true, 12},
                                         RoundTripCase{17, false, false, 12}, RoundTripCase{17, true, false, 0},
                                         RoundTripCase{16, true, true, 0}, RoundTripCase{15, false, true, 12},
                                         RoundTripCase{14, true, false, 12}, RoundTripCase{13, false, true, 0},
                                         RoundTripCase{12, true, true, 12}, RoundTripCase{11, false, true, 0},
                                         RoundTripCase{10, true, true, 12}, RoundTripCase{9, false, true, 0},
                                         RoundTripCase{8, true, true, 12}, RoundTripCase{7, false, true, 0},
                                         RoundTripCase{5, false, true, 12}, RoundTripCase{2, true, true, 0}),
                         RoundTripName);

TEST_F(SerializedFileTest, WriterRefusesWhatTheFormatCannotHold)
{
    SerializedTestAsset* asset = MakeAsset("A", 1);
    struct
    {
        int32_t version;
        int64_t pathID;
        const char* error;
    } cases[] = {
        {1, 1, "Serialized file writer: version 1 cannot be written"},
        {18, 1, "Serialized file writer: version 18 cannot be written"},
        {13, int64_t(1) << 32, "Serialized file writer: path ID 4294967296 does not fit version 13"},
    };
    for (const auto& c : cases)
    {
        SerializedFileWriter writer(Settings(c.version));
        writer.AddObject(c.pathID, *asset);
        Bytes bytes;
        ScopedLogCapture log;
        EXPECT_FALSE(writer.Write(bytes));
        EXPECT_EQ(std::vector<std::string>{c.error}, log.Errors());
    }
    SerializedFileWriter writer(Settings(17));
    EXPECT_TRUE(writer.AddObject(1, *asset));
    ScopedLogCapture log;
    EXPECT_FALSE(writer.AddObject(1, *asset));
    EXPECT_EQ(std::vector<std::string>{"Serialized file writer: path ID 1 added twice"}, log.Errors());
}

TEST_F(SerializedFileTest, DamagedTablesAreRejected)
{
    // Two assets of one class, version 17 without trees: engine text,
    // platform, flag, type count at 33, the type's script index at 42, the
    // object count at 60 and the two entries of 20 bytes from 64.
    SerializedTestAsset* first = MakeAsset("A", 1);
    SerializedTestAsset* second = MakeAsset("B", 2);
    SerializedFileWriter writer(Settings(17, false));
    writer.AddObject(1, *first);
    writer.AddObject(2, *second);
    Bytes good;
    ASSERT_TRUE(writer.Write(good));
    ASSERT_EQ(1u, LoadU32(good, 33));
    ASSERT_EQ(2u, LoadU32(good, 60));
    ASSERT_EQ(1u, LoadU32(good, 64));
    ASSERT_EQ(2u, LoadU32(good, 84));
    ASSERT_EQ(0, OpenResult(good));

    struct Case
    {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"metadata reaching past the file", 0, 0}, // patched below: the header's size
        {"type count larger than the metadata", 33, 0x7FFFFFFF},
        {"negative type count", 33, 0xFFFFFFFF},
        {"negative object count", 60, 0xFFFFFFFF},
        {"object count larger than the metadata", 60, 0x10000000},
        {"second path ID equal to the first", 84, 1},
        {"second path ID below the first", 84, 0},
        {"type index out of range", 64 + 16, 1},
        {"type's script index out of range", 42, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes(good);
        if (c.at == 0)
            StoreBE32(bytes, 0, static_cast<uint32_t>(bytes.size()));
        else if (c.at == 42)
            bytes[42] = 3, bytes[43] = 0; // the int16 after the stripped byte: index 3 of no script types
        else
            StoreU32(bytes, c.at, c.value);
        ScopedLogCapture log;
        EXPECT_EQ(-1, OpenResult(bytes));
        EXPECT_TRUE(log.Errors().empty());
    }

    // A script type naming an external the file does not have.
    SerializedTestAsset* scripted = MakeAsset("C", 3);
    SerializedFileWriter scriptWriter(Settings(17));
    scriptWriter.AddObject(1, *scripted, SerializedScriptType{2, 11});
    Bytes badScript;
    ASSERT_TRUE(scriptWriter.Write(badScript));
    EXPECT_EQ(-1, OpenResult(badScript));
    ExternalFileReference external;
    external.m_PathName = "sharedassets0.assets";
    scriptWriter.AddExternal(external);
    scriptWriter.AddExternal(external);
    ASSERT_TRUE(scriptWriter.Write(badScript));
    EXPECT_EQ(0, OpenResult(badScript));
}

TEST_F(SerializedFileTest, OldFilesTakeTheScriptFromTheObjectData)
{
    SerializedScriptStandIn* behaviour = Make<SerializedScriptStandIn>();
    behaviour->m_Count = 3;
    SerializedTestMapper mapper;
    SerializedScriptStandIn* script = Make<SerializedScriptStandIn>();
    mapper.Map(behaviour, 1);
    mapper.Map(script, 5);
    behaviour->m_Script = PPtr<Object>(script->GetInstanceID());
    SerializedFileWriter writer(Settings(10));
    writer.SetReferenceMapper(&mapper);
    writer.AddObject(1, *behaviour);
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));

    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    SerializedScriptType found{-7, -7};
    ASSERT_TRUE(file->GetObjectInfo(1, nullptr, &found, nullptr));
    EXPECT_EQ(0, found.m_FileIndex);
    EXPECT_EQ(5, found.m_PathID);

    // The same table claiming fewer bytes than the reference needs: the
    // extraction would read outside the object.
    const std::vector<uint8_t> original = ToVector(bytes);
    const uint32_t metadataSize =
        (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    bool patched = false;
    for (size_t at = 20; at + 12 <= 20 + metadataSize && !patched; ++at)
    {
        // {path ID 1, start, size 16, class 114}
        if (LoadU32(bytes, at) == 1 && LoadU32(bytes, at + 8) == 16 && LoadU32(bytes, at + 12) == 114)
        {
            StoreU32(bytes, at + 8, 8);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(-1, OpenResult(bytes));
}

TEST_F(SerializedFileTest, ExternalPathsOutsideTheDataAreRefused)
{
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {
        {"sharedassets0.assets", true},
        {"library/velto default resources", true},
        {"archive:/CAB-1234/CAB-1234", true},
        {"/etc/passwd", false},
        {"../../secret.assets", false},
        {"data/../../x", false},
        {"archive:/../x", false},
        {"file:///etc/passwd", false},
        {"..", false},
        {"a..b", true},
        {"archive://etc/passwd", false},
        {"archive:/\\etc\\passwd", false},
        {"", false},
    };
    SerializedTestAsset* asset = MakeAsset("Crate", 1);
    SerializedFileWriter writer(Settings(17));
    writer.AddObject(1, *asset);
    for (const auto& c : cases)
    {
        ExternalFileReference external;
        external.m_PathName = c.path;
        writer.AddExternal(external);
    }
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));
    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ExternalFileReference external;
        ASSERT_TRUE(file->GetExternal(static_cast<int32_t>(i), external));
        EXPECT_EQ(cases[i].path, std::string(external.m_PathName.c_str()));
        EXPECT_EQ(cases[i].accepted, external.m_Accepted) << cases[i].path;
    }
    ExternalFileReference none;
    EXPECT_FALSE(file->GetExternal(static_cast<int32_t>(std::size(cases)), none));
}

TEST_F(SerializedFileTest, DefaultResourceScriptsBecomeTheirReplacementClass)
{
    // A script behaviour whose script is path 12000 of the default resources
    // is read as class 218 (no class here, so the table answers null).
    SerializedScriptStandIn* behaviour = Make<SerializedScriptStandIn>();
    SerializedFileWriter writer(Settings(17));
    ExternalFileReference resources;
    resources.m_PathName = "library/velto default resources";
    writer.AddExternal(resources);
    writer.AddObject(1, *behaviour, SerializedScriptType{1, 12000});
    writer.AddObject(2, *Make<SerializedScriptStandIn>(), SerializedScriptType{1, 11999});
    Bytes bytes;
    ASSERT_TRUE(writer.Write(bytes));
    int32_t result;
    SerializedFile* file = Open(bytes, result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(nullptr, file->GetClassOfObject(1));
    EXPECT_EQ(SerializedScriptStandIn::GetClassInfoStatic(), file->GetClassOfObject(2));
    EXPECT_EQ(218, file->GetTypes()[file->GetObjects()[0].m_TypeIndex].m_ClassID);
    dynamic_array<int64_t> producible;
    file->ListProducibleObjects(producible);
    ASSERT_EQ(1u, producible.size());
    EXPECT_EQ(2, producible[0]);
}
} // namespace
