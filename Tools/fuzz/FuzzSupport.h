#pragma once
// Shared pieces of the fuzz targets: one-time engine set-up, a bounded input
// reader, and the structure that the serialization targets read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

// Builds the allocators, the log and the file system root once per process.
void FuzzInitializeEngine();

// A new empty folder for this process's files, velto-fuzz-<tag>-<process id>
// in TMPDIR (or /tmp); empty when none could be made. It is removed at a normal
// exit. A crash or an abort skips that (and libFuzzer's minimisation crashes
// once per try), so every call first removes the velto-fuzz-*-<id> folders of
// processes that no longer run: a crashed run's folder lasts until the next
// start, not forever.
std::string FuzzMakeProcessFolder(const char* tag);

// The block size of the memory readers the targets read through: small, so
// that damaged data meets the read cursor where it crosses from one block to
// the next, as it does in files.
constexpr uint64_t kFuzzReadBlockSize = 256;

// Takes bytes from the front of a fuzz input; missing bytes read as zero.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_Data(data)
        , m_Size(size)
    {
    }

    uint8_t Byte()
    {
        if (m_Size == 0)
            return 0;
        const uint8_t value = *m_Data++;
        --m_Size;
        return value;
    }
    uint32_t U32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return value;
    }
    const uint8_t* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

// A structure with every kind of field the binary readers treat specially:
// strings, arrays of values and of strings, nested structures, curves,
// gradients, and fields that align the stream.
struct FuzzRecord
{
    core::string name;
    int32_t level = 0;
    bool enabled = false;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    dynamic_array<int32_t> values;
    dynamic_array<core::string> tags;
    dynamic_array<Vector3f> points;
    AnimationCurve curve;
    Gradient colors;
    uint16_t flags = 0;
    double weight = 0.0;
};

VELTO_STRUCT_SERIALIZE_TRAITS(FuzzRecord, "FuzzRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzRecord& record)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Name", record.name);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Enabled", record.enabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Values", record.values);
    TransferField(transfer, "m_Tags", record.tags);
    TransferField(transfer, "m_Points", record.points);
    TransferField(transfer, "m_Curve", record.curve);
    TransferField(transfer, "m_Colors", record.colors);
    TransferField(transfer, "m_Flags", record.flags);
    TransferAlign(transfer);
    TransferField(transfer, "m_Weight", record.weight);
}

// A record with a little of everything, for the seed corpora.
void FillFuzzRecord(FuzzRecord& record, int variant);

// An asset that holds a fuzz record and a reference: the object the
// serialized-file target reads. With s_LegacyLayout set it stores only its
// name and level, as an older build would have (seeds for the tolerant path).
class FuzzAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(FuzzAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    FuzzAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }

    FuzzRecord m_Record;
    PPtr<Object> m_Link;
    static bool s_LegacyLayout;
};

// The object model with the game-object classes and FuzzAsset, as at start-up;
// once per process. extraClasses registers a target's own classes with them.
void FuzzRegisterObjectClasses(void (*extraClasses)() = nullptr);
