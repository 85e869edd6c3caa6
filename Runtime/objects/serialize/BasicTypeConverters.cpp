/*
 * Turns a stored number, bool or class ID into the type the reading code asks for, working from
 * one table of kinds. At registration the full grid of stored and wanted kinds is walked at
 * compile time, and each pair that IsPairRegistered accepts gets its own converter function in the
 * converter map. When the reader calls such a function, ReadStored fetches the bytes in native
 * order and Convert widens them to 64 bits before storing the wanted form. ConvertBasicStoredValue
 * reaches the same Convert by type name, so both paths follow the same rules.
 */
#include "Runtime/objects/serialize/BasicTypeConverters.h"

#include <bit>
#include <cstring>
#include <utility>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/serialize/BasicTypeConverterMap.h"
#include "Runtime/serialize/TolerantBinaryRead.h"

namespace
{
// The basic types the converters know, as their common names.
enum BasicKind : int
{
    // The values index kKinds, and IsIntegerKind relies on all integer kinds and bool coming
    // first, so a new kind has to be placed with both in mind.
    kKindUInt64,
    kKindSInt64,
    kKindInt,
    kKindUnsignedInt,
    kKindUInt16,
    kKindSInt16,
    kKindUInt8,
    kKindSInt8,
    kKindBool,
    kKindFloat,
    kKindDouble,
    kKindType, // a class reference stored as a class ID
    kKindCount,
};

struct KindInfo
{
    uint32_t nameOffset; // in CommonTypeStrings
    // For kKindType this is the size of the pointer written, not of the stored class ID.
    uint32_t width;
    // Only matters below 8 bytes, where WidenStored has upper bits to fill.
    bool isSigned;
};

// Rows follow the order of BasicKind, since they are found by index.
const KindInfo kKinds[kKindCount] = {
    {921, 8, false},              // UInt64
    {814, 8, true},               // SInt64
    {222, 4, true},               // int
    {934, 4, false},              // unsigned int
    {907, 2, false},              // UInt16
    {800, 2, true},               // SInt16
    {928, 1, false},              // UInt8
    {821, 1, true},               // SInt8
    {76, 1, false},               // bool
    {161, 4, false},              // float
    {117, 8, false},              // double
    {1051, sizeof(void*), false}, // Type*
};

const char* KindName(int kind)
{
    return CommonTypeStrings + kKinds[kind].nameOffset;
}

// Gives -1 for null and for unknown names, which Convert and BasicStoredTypeWidth test before
// using the kind as an index.
int KindOf(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int kind = 0; kind < kKindCount; ++kind)
    {
        // Equal pointers settle names taken straight from CommonTypeStrings without comparing
        // characters.
        if (name == KindName(kind) || std::strcmp(name, KindName(kind)) == 0)
            return kind;
    }
    return -1;
}

bool IsIntegerKind(int kind)
{
    return kind <= kKindBool;
}

// The stored integer as 64 bits, sign- or zero-extended by the stored type.
uint64_t WidenStored(int kind, const uint8_t* bytes)
{
    switch (kKinds[kind].width)
    {
    case 1:
        // The byte 0xFE widens to -2 as SInt8 but to 254 as UInt8.
        return kKinds[kind].isSigned ? uint64_t(int64_t(int8_t(bytes[0]))) : uint64_t(bytes[0]);
    case 2:
    {
        uint16_t v;
        // Copied rather than dereferenced, because the bytes need not be aligned for the wider
        // type.
        std::memcpy(&v, bytes, 2);
        return kKinds[kind].isSigned ? uint64_t(int64_t(int16_t(v))) : uint64_t(v);
    }
    case 4:
    {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        return kKinds[kind].isSigned ? uint64_t(int64_t(int32_t(v))) : uint64_t(v);
    }
    default:
    {
        uint64_t v;
        std::memcpy(&v, bytes, 8);
        return v;
    }
    }
}

// The low bytes of the value in the wanted width (little-endian machine).
void StoreLowBytes(int kind, uint64_t value, void* destination)
{
    // Storing 300 (0x012C) as UInt8 copies only the byte 0x2C, which gives 44.
    std::memcpy(destination, &value, kKinds[kind].width);
}

// Both registration and Convert ask this function, so a pair added here also needs a branch in
// Convert that handles it.
bool IsPairRegistered(int stored, int wanted)
{
    if (stored == wanted)
        return false;
    // SInt64 is refused as a source but accepted as a target; bool counts as an integer on both
    // sides.
    if (IsIntegerKind(stored) && stored != kKindSInt64 && IsIntegerKind(wanted))
        return true;
    if (wanted == kKindType)
        return stored == kKindSInt16 || stored == kKindUInt16 || stored == kKindInt || stored == kKindUnsignedInt;
    return (stored == kKindFloat && wanted == kKindDouble) || (stored == kKindDouble && wanted == kKindFloat) ||
           (stored == kKindInt && wanted == kKindFloat);
}

bool Convert(int stored, int wanted, const uint8_t* bytes, void* destination)
{
    // The sign tests come first because -1 would pass IsIntegerKind. On false the destination is
    // left untouched.
    if (stored < 0 || wanted < 0 || !IsPairRegistered(stored, wanted))
        return false;
    if (stored == kKindFloat)
    {
        // Double is the only target accepted for float, so wanted needs no test; the unsigned
        // widening merely loads the four raw bytes.
        const double value = std::bit_cast<float>(uint32_t(WidenStored(kKindUnsignedInt, bytes)));
        std::memcpy(destination, &value, sizeof(value));
        return true;
    }
    if (stored == kKindDouble)
    {
        const float value = static_cast<float>(std::bit_cast<double>(WidenStored(kKindUInt64, bytes)));
        std::memcpy(destination, &value, sizeof(value));
        return true;
    }
    const uint64_t value = WidenStored(stored, bytes);
    if (wanted == kKindFloat)
    {
        // Only int gets here. Large values round to the nearest float: 16777217 becomes 16777216.
        const float result = static_cast<float>(static_cast<int32_t>(value));
        std::memcpy(destination, &result, sizeof(result));
        return true;
    }
    if (wanted == kKindType)
    {
        // Compared in the stored width, because 0xFFFF widens to 65535 from UInt16 but to all ones
        // from SInt16, and both mean null.
        const bool none = kKinds[stored].width == 2 ? (value & 0xFFFF) == 0xFFFF : (value & 0xFFFFFFFF) == 0xFFFFFFFF;
        const RuntimeClassInfo* info = nullptr;
        if (!none)
        {
            const int32_t classID = static_cast<int32_t>(value);
            info = FindClassByID(classID);
            if (info == nullptr)
                info = FindClassByIDShared(classID);
        }
        std::memcpy(destination, &info, sizeof(info));
        return true;
    }
    if (wanted == kKindBool)
    {
        // Tests the whole value: a stored int of 256 gives 1, although its low byte is 0.
        const uint8_t result = value != 0 ? 1 : 0;
        std::memcpy(destination, &result, 1);
        return true;
    }
    StoreLowBytes(wanted, value, destination);
    return true;
}

// Reads the stored value at the reader's current field position; the reader's
// positioned reads swap multi-byte values under the other byte order.
void ReadStored(TolerantBinaryRead& reader, int kind, uint8_t* bytes)
{
    const int64_t position = reader.GetCurrentPosition();
    // Floats and doubles are fetched as integers of their width, so their bits stay intact until
    // Convert reinterprets them.
    switch (kKinds[kind].width)
    {
    case 1:
        bytes[0] = reader.ReadUInt8At(position);
        break;
    case 2:
    {
        const uint16_t v = reader.ReadUInt16At(position);
        std::memcpy(bytes, &v, 2);
        break;
    }
    case 4:
    {
        const uint32_t v = reader.ReadUInt32At(position);
        std::memcpy(bytes, &v, 4);
        break;
    }
    default:
    {
        const uint64_t v = reader.ReadUInt64At(position);
        std::memcpy(bytes, &v, 8);
        break;
    }
    }
}

// One function per pair, since the map takes a plain function pointer and the kinds must be fixed
// at compile time. Convert's result can be dropped because RegisterRow only registers accepted
// pairs.
template <int Stored, int Wanted>
int ConvertStoredField(void* destination, TolerantBinaryRead& reader)
{
    uint8_t bytes[8] = {};
    ReadStored(reader, Stored, bytes);
    Convert(Stored, Wanted, bytes, destination);
    return 1;
}

// For a stored int this registers ten converters: the eight other integer kinds, float and Type*.
// For SInt64 it registers none.
template <int Stored, int... Wanted>
void RegisterRow(std::integer_sequence<int, Wanted...>)
{
    ((IsPairRegistered(Stored, Wanted)
          ? RegisterBasicTypeConverter(KindName(Stored), KindName(Wanted), &ConvertStoredField<Stored, Wanted>)
          : void()),
     ...);
}

template <int... Stored>
void RegisterRows(std::integer_sequence<int, Stored...>)
{
    (RegisterRow<Stored>(std::make_integer_sequence<int, kKindCount>()), ...);
}
} // namespace

void BasicTypeConverters::RegisterAll()
{
    RegisterRows(std::make_integer_sequence<int, kKindCount>());
}

bool ConvertBasicStoredValue(const char* storedTypeName, const char* wantedTypeName, const void* storedBytes,
                             void* destination)
{
    return Convert(KindOf(storedTypeName), KindOf(wantedTypeName), static_cast<const uint8_t*>(storedBytes),
                   destination);
}

uint32_t BasicStoredTypeWidth(const char* storedTypeName)
{
    const int kind = KindOf(storedTypeName);
    // Type* is a name KindOf knows, but its table width describes a pointer, so it reports 0 like
    // an unknown name.
    return kind < 0 || kind == kKindType ? 0 : kKinds[kind].width;
}
