#pragma once
// The field protocol shared by every transfer routine. A routine lists its
// fields in a fixed order with TransferField(transfer, name, value, metaFlags)
// and never learns which back end it talks to; the overloads below frame the
// field for each back end:
// - TypeTreeBuilder: BeginField(name, stored type name, &value, flags), the
//   value's description (a basic value sets its byte size), EndField;
// - DirectBinaryRead, SwappedBinaryRead, DirectBinaryWrite: the bare value;
// - TolerantBinaryRead: the stored field looked up by name; read in place, or
//   converted when stored as another basic type, or left as it is when absent;
// - IDRemapTransfer: the value's references, under the field's meta flags.
//
// A value type V provides SerializeTraits<V> (stored type name and whether the
// tolerant reader takes it as a structure) and, unless it is a basic number,
// TransferValue(transfer, V&) overloads for the back ends (found by argument-
// dependent lookup or declared before use). TransferSetVersion,
// TransferMarkVectorValue and TransferAlign are the per-back-end hooks those
// routines call: versioned layouts, the vector meta flag, and padding to 4.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TransferTypeNames.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

template <typename T>
struct SerializeTraits;

// Whether the transfer fills values from stored data (the stream reads and the
// tolerant read), so that a type rebuilds what it derives after it.
template <typename TTransfer>
inline constexpr bool kTransferReadsValues =
    std::is_same_v<TTransfer, DirectBinaryRead> || std::is_same_v<TTransfer, SwappedBinaryRead> ||
    std::is_same_v<TTransfer, TolerantBinaryRead>;

// Basic numbers: stored as themselves, read in place by the tolerant reader.
#define VELTO_BASIC_SERIALIZE_TRAITS(Type, Name)                                                                       \
    template <>                                                                                                        \
    struct SerializeTraits<Type>                                                                                       \
    {                                                                                                                  \
        static const char* TypeName() { return Name; }                                                                 \
        static constexpr bool kIsBasic = true;                                                                         \
        static constexpr uint32_t kTolerantFlags = kTolerantLeafField;                                                 \
        static constexpr size_t kMinStoredSize = sizeof(Type);                                                         \
    };

VELTO_BASIC_SERIALIZE_TRAITS(float, kTypeNameFloat)
VELTO_BASIC_SERIALIZE_TRAITS(double, kTypeNameDouble)
VELTO_BASIC_SERIALIZE_TRAITS(int32_t, kTypeNameInt)
VELTO_BASIC_SERIALIZE_TRAITS(uint32_t, kTypeNameUnsignedInt)
VELTO_BASIC_SERIALIZE_TRAITS(int64_t, kTypeNameSInt64)
VELTO_BASIC_SERIALIZE_TRAITS(uint64_t, kTypeNameUInt64)
VELTO_BASIC_SERIALIZE_TRAITS(int16_t, kTypeNameSInt16)
VELTO_BASIC_SERIALIZE_TRAITS(uint16_t, kTypeNameUInt16)
VELTO_BASIC_SERIALIZE_TRAITS(int8_t, kTypeNameSInt8)
VELTO_BASIC_SERIALIZE_TRAITS(uint8_t, kTypeNameUInt8)
VELTO_BASIC_SERIALIZE_TRAITS(char, kTypeNameChar)
VELTO_BASIC_SERIALIZE_TRAITS(bool, kTypeNameBool)

#undef VELTO_BASIC_SERIALIZE_TRAITS

// A structure: any stored type name is accepted and its members matched by name.
// MinStoredSize is the fewest bytes its stored form can take (its members'
// minimums added, padding not counted): a stored count of such elements is
// bounded by it. A structure of unknown minimum gives 1.
#define VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Type, Name, MinStoredSize)                                                 \
    template <>                                                                                                        \
    struct SerializeTraits<Type>                                                                                       \
    {                                                                                                                  \
        static const char* TypeName() { return Name; }                                                                 \
        static constexpr bool kIsBasic = false;                                                                        \
        [[maybe_unused]] static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;                            \
        [[maybe_unused]] static constexpr size_t kMinStoredSize = (MinStoredSize);                                     \
    };
#define VELTO_STRUCT_SERIALIZE_TRAITS(Type, Name) VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Type, Name, 1)

// The fewest stored bytes of one value of T (at least 1).
template <typename T>
inline constexpr size_t kMinStoredSize =
    SerializeTraits<T>::kMinStoredSize > 0 ? SerializeTraits<T>::kMinStoredSize : 1;

template <typename T>
inline constexpr bool kIsBasicSerializeType = SerializeTraits<T>::kIsBasic;

// ---- Structures stored as their memory image -----------------------------------
//
// Values whose memory image is their native stored form are read by the
// direct read and written as one block, alone or as array elements: numbers
// other than bool (a stored bool byte other than 0 or 1 is no valid bool) and
// the structures that opt in. A structure opts in with
// VELTO_TRANSFER_AS_MEMORY_IMAGE(Type, members...), right after its
// SerializeTraits (every transfer of the type must see it),
// listing its members in the order its TransferValue transfers them; the
// macro proves at compile time, with offsetof and sizeof, that the list is the
// structure's memory image: the first member at offset 0, each next one where
// the one before it ends, the last ending at sizeof(Type), every member itself
// stored as its bytes (such a number or another such structure), and the type
// trivially copyable with a standard layout. Padding, a member missing or out
// of place, a bool or a member of another kind fail the build instead of
// copying bytes whose stored form differs. The byte-swapped read still moves
// elements one by one, and the stored form (and so the type tree) is the
// members' own. The tolerant reader copies such a structure as one block too
// when its stored members are the listed ones, in order and of the same types,
// so a structure whose reading depends on its stored version must not opt in.
template <typename T>
struct TransferAsMemoryImage : std::false_type
{
};

template <typename T>
inline constexpr bool
    kStoredAsItsBytes = (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || TransferAsMemoryImage<T>::value;

struct MemoryImageMember
{
    size_t offset;
    size_t size;
    bool storedAsItsBytes;
};

// True when the members, in the listed order, cover the bytes of T exactly.
template <typename T, size_t N>
constexpr bool MemoryImageCovers(const MemoryImageMember (&members)[N])
{
    size_t end = 0;
    for (const MemoryImageMember& member : members)
    {
        if (!member.storedAsItsBytes || member.offset != end)
            return false;
        end += member.size;
    }
    return end == sizeof(T);
}

#define VELTO_MEMORY_IMAGE_MEMBER(Type, member)                                                                        \
    MemoryImageMember                                                                                                  \
    {                                                                                                                  \
        offsetof(Type, member), sizeof(Type::member), kStoredAsItsBytes<decltype(Type::member)>                        \
    }
#define VELTO_MEMORY_IMAGE_MEMBERS_1(Type, m) VELTO_MEMORY_IMAGE_MEMBER(Type, m)
#define VELTO_MEMORY_IMAGE_MEMBERS_2(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_1(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_3(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_2(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_4(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_3(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_5(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_4(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_6(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_5(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_7(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_6(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_MEMBERS_8(Type, m, ...)                                                                     \
    VELTO_MEMORY_IMAGE_MEMBER(Type, m), VELTO_MEMORY_IMAGE_MEMBERS_7(Type, __VA_ARGS__)
#define VELTO_MEMORY_IMAGE_COUNT(...) VELTO_MEMORY_IMAGE_COUNT_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define VELTO_MEMORY_IMAGE_COUNT_(m1, m2, m3, m4, m5, m6, m7, m8, count, ...) count
#define VELTO_MEMORY_IMAGE_JOIN(a, b) VELTO_MEMORY_IMAGE_JOIN_(a, b)
#define VELTO_MEMORY_IMAGE_JOIN_(a, b) a##b

// At namespace scope, after the type's SerializeTraits; one to eight members.
#define VELTO_TRANSFER_AS_MEMORY_IMAGE(Type, ...)                                                                      \
    template <>                                                                                                        \
    struct TransferAsMemoryImage<Type> : std::true_type                                                                \
    {                                                                                                                  \
    };                                                                                                                 \
    static_assert(std::is_trivially_copyable_v<Type> && std::is_standard_layout_v<Type>,                               \
                  #Type ": only plain structures are stored as their memory image");                                   \
    static_assert(MemoryImageCovers<Type>({VELTO_MEMORY_IMAGE_JOIN(                                                    \
                      VELTO_MEMORY_IMAGE_MEMBERS_, VELTO_MEMORY_IMAGE_COUNT(__VA_ARGS__))(Type, __VA_ARGS__)}),        \
                  #Type ": the listed members are not its memory image (padding, a member missing or out of order, "   \
                        "or a member not stored as its bytes)")

// Byte order of a stored basic value, for the swapped paths.
template <typename T>
inline T ByteSwapValue(T value)
{
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        __builtin_memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        __builtin_memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        __builtin_memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        __builtin_memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        __builtin_memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        __builtin_memcpy(&value, &bits, 8);
    }
    return value;
}

// ---- Bare basic values ---------------------------------------------------

// A stored bool byte other than 0 reads as true: an arbitrary byte in a bool's
// storage would be an invalid value.
template <typename T>
inline void TransferBasicValue(DirectBinaryRead& transfer, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        value = transfer.ReadUInt8() != 0;
    else
        transfer.GetCursor().Read(value);
}

template <typename T>
inline void TransferBasicValue(SwappedBinaryRead& transfer, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        value = transfer.ReadUInt8() != 0;
    }
    else
    {
        transfer.GetCursor().Read(value);
        value = ByteSwapValue(value);
    }
}

template <typename T>
inline void TransferBasicValue(DirectBinaryWrite& transfer, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        transfer.WriteUInt8(value ? 1 : 0);
    else
        transfer.GetCursor().Write(value);
}

// A stored basic value at a position of the tolerant reader's stream: a bool
// is stored as one byte, anything else is byte-swapped when the file asks
// for it.
template <typename T>
inline void TransferBasicValueAt(TolerantBinaryRead& transfer, int64_t storedPosition, T& value)
{
    const uint64_t position = static_cast<uint64_t>(storedPosition);
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t stored;
        transfer.GetCursor().ReadAt(position, stored);
        value = stored != 0;
    }
    else
    {
        transfer.GetCursor().ReadAt(position, value);
        if (transfer.NeedsSwap())
            value = ByteSwapValue(value);
    }
}

// A stored basic value in the native byte order offset bytes into the
// tolerant reader's latest run (see TolerantBinaryRead::ReadInRun), as
// TransferBasicValueAt reads it. Only for a field the compiled table's fast
// path answered, which it does for native data alone.
template <typename T>
inline void TransferNativeBasicValueInRun(TolerantBinaryRead& transfer, int64_t offset, T& value)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t stored;
        transfer.ReadInRun(offset, stored);
        value = stored != 0;
    }
    else
    {
        transfer.ReadInRun(offset, value);
    }
}

// The stored value of the tolerant reader's current field, read in place.
template <typename T>
inline void TransferBasicValue(TolerantBinaryRead& transfer, T& value)
{
    TransferBasicValueAt(transfer, transfer.GetCurrentPosition(), value);
}

template <typename T>
inline void TransferBasicValue(TypeTreeBuilder&, T&)
{
}

template <typename T>
inline void TransferBasicValue(IDRemapTransfer&, T&)
{
}

// ---- Hooks ----------------------------------------------------------------

template <typename TTransfer>
inline void TransferSetVersion(TTransfer&, int16_t)
{
}
inline void TransferSetVersion(TypeTreeBuilder& transfer, int16_t version)
{
    transfer.SetFieldVersion(version);
}
inline void TransferSetVersion(TolerantBinaryRead& transfer, int16_t version)
{
    transfer.SetExpectedVersion(version);
}

template <typename TTransfer>
inline void TransferMarkVectorValue(TTransfer&)
{
}
inline void TransferMarkVectorValue(TypeTreeBuilder& transfer)
{
    transfer.OrCurrentMetaFlags(kMetaFlagVectorValue);
}

// After a field whose stored data is padded to a multiple of 4 (bools, bytes,
// byte arrays): the tree marks it, the binary back ends move to the boundary;
// the tolerant reader finds positions from the stored tree instead.
template <typename TTransfer>
inline void TransferAlign(TTransfer&)
{
}
inline void TransferAlign(TypeTreeBuilder& transfer)
{
    transfer.AlignAfterLastField();
}
inline void TransferAlign(DirectBinaryRead& transfer)
{
    transfer.AlignTo4();
}
inline void TransferAlign(SwappedBinaryRead& transfer)
{
    transfer.AlignTo4();
}
inline void TransferAlign(DirectBinaryWrite& transfer)
{
    transfer.AlignTo4();
}

// ---- Field framing ----------------------------------------------------------

// Under option bit 1 a field marked 0x80000 does not exist for any back end: it
// is neither described, written, read nor remapped, and keeps its value.
template <typename TTransfer>
inline bool IsFieldSkipped(const TTransfer& transfer, FieldMetaFlags metaFlags)
{
    return (metaFlags & kMetaFlagSkippedByOption) != 0 && transfer.HasOption(kTransferSkipMarkedFields);
}

template <typename T>
inline void TransferField(TypeTreeBuilder& transfer, const char* name, T& value, FieldMetaFlags metaFlags = 0)
{
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    transfer.BeginField(name, SerializeTraits<T>::TypeName(), &value, metaFlags);
    if constexpr (kIsBasicSerializeType<T>)
        transfer.SetCurrentByteSize(static_cast<int32_t>(sizeof(T)));
    else
        TransferValue(transfer, value);
    transfer.EndField();
}

// A structure stored as its memory image, in the native byte order: one copy
// when it lies in the locked block, else member by member (so that a value cut
// short by the end of the data keeps the members that were there).
template <typename T>
inline void TransferMemoryImage(DirectBinaryRead& transfer, T& value)
{
    if (!transfer.GetCursor().TryRead(value))
        TransferValue(transfer, value);
}
template <typename T>
inline void TransferMemoryImage(DirectBinaryWrite& transfer, T& value)
{
    if constexpr (sizeof(T) <= 16)
        transfer.GetCursor().Write(value);
    else
        transfer.WriteBytes(&value, sizeof(T));
}

// ---- Fixed-size records ----------------------------------------------------
//
// A structure whose stored form is a fixed run of bytes, but not its memory
// image (a bool, padding, padded byte fields, members stored in another order
// than they lie): the direct read checks the run's bound once and then reads
// its fields without a check each. A structure opts in with
// VELTO_TRANSFER_AS_FIXED_RUN(Type), right after its SerializeTraits (every
// transfer of the type must see it). Its TransferValue must be a template over
// the back end that lists the same fields every time: no branch on a value it
// read, an option, a version or the kind of back end (the bound is counted
// and the fields read through back ends of their own), each field a basic
// number, a structure stored as its memory image or another fixed-run
// structure, padding only through TransferAlign. A field of any other kind (a
// string, an array, a reference) fails the build. The bound is counted by running the same routine over
// FixedRunMeasure (which the compiler folds to a constant), with 3 bytes for
// every TransferAlign; where it does not lie in the locked block (the end of
// the data or of a block is near) the record is read field by field as any
// other, so that damaged or cut data reads and fails exactly as it would
// without the run. The tolerant reader reads such a record as the same run
// when its plan's compiled table found the stored layout to be the record's
// own (TolerantRunQuestions lists what the plan compares, running the routine
// on a value-initialised record of its own); the byte-swapped and other back
// ends do not use runs.
template <typename T>
struct TransferAsFixedRun : std::false_type
{
};

#define VELTO_TRANSFER_AS_FIXED_RUN(Type)                                                                              \
    template <>                                                                                                        \
    struct TransferAsFixedRun<Type> : std::true_type                                                                   \
    {                                                                                                                  \
    };                                                                                                                 \
    static_assert(!TransferAsMemoryImage<Type>::value, #Type ": a memory image is read as one copy already")

template <typename T>
inline constexpr bool kFixedRunField = kIsBasicSerializeType<T> || kStoredAsItsBytes<T> || TransferAsFixedRun<T>::value;

// Counts the bytes a fixed-run record's routine reads at most.
class FixedRunMeasure
{
public:
    explicit FixedRunMeasure(TransferOptions options)
        : m_Options(options)
    {
    }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    void Add(uint64_t bytes) { m_Bytes += bytes; }
    uint64_t GetBytes() const { return m_Bytes; }

private:
    TransferOptions m_Options;
    uint64_t m_Bytes = 0;
};

// Reads a fixed-run record from bytes whose bound was checked. The tolerant
// reader's runs of a field and of array elements read through instances of
// their own (TolerantRunRead, TolerantElementRunRead), so that each instance
// of a record's run routine keeps one caller and stays inlined there (the
// direct read's run among them).
template <int kKind>
class FixedRunReadOf
{
public:
    FixedRunReadOf(TransferOptions options, uint8_t* at, const uint8_t* blockStart)
        : m_At(at)
        , m_BlockStart(blockStart)
        , m_Options(options)
    {
    }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    template <typename T>
    void Read(T& value)
    {
        T loaded;
        LoadBytes(loaded, m_At);
        value = loaded;
        m_At += sizeof(T);
    }
    void AlignTo4()
    {
        const uintptr_t offset = static_cast<uintptr_t>(m_At - m_BlockStart);
        m_At += ((offset + 3) & ~uintptr_t(3)) - offset;
    }
    uint8_t* GetPosition() const { return m_At; }

private:
    uint8_t* m_At;
    const uint8_t* m_BlockStart;
    TransferOptions m_Options;
};
using FixedRunRead = FixedRunReadOf<0>;
using TolerantRunRead = FixedRunReadOf<1>;
using TolerantElementRunRead = FixedRunReadOf<2>;

inline void TransferAlign(FixedRunMeasure& transfer)
{
    transfer.Add(3);
}
template <int kKind>
inline void TransferAlign(FixedRunReadOf<kKind>& transfer)
{
    transfer.AlignTo4();
}

template <typename T>
inline void TransferField(FixedRunMeasure& transfer, const char*, T& value, FieldMetaFlags metaFlags = 0)
{
    static_assert(kFixedRunField<T>, "a fixed-run record holds only fixed-size fields");
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (kIsBasicSerializeType<T> || kStoredAsItsBytes<T>)
        transfer.Add(sizeof(T));
    else
        TransferValue(transfer, value);
}

template <int kKind, typename T>
inline void TransferField(FixedRunReadOf<kKind>& transfer, const char*, T& value, FieldMetaFlags metaFlags = 0)
{
    static_assert(kFixedRunField<T>, "a fixed-run record holds only fixed-size fields");
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (std::is_same_v<T, bool>)
    {
        uint8_t stored;
        transfer.Read(stored);
        value = stored != 0;
    }
    else if constexpr (kIsBasicSerializeType<T> || kStoredAsItsBytes<T>)
    {
        transfer.Read(value);
    }
    else
    {
        TransferValue(transfer, value);
    }
}

// Lists a fixed-run record's questions to the tolerant reader with the
// places its run reads them at (TolerantRunLayout): the same routine run over
// a back end of its own, as FixedRunMeasure counts its bound.
class TolerantRunQuestions
{
public:
    static constexpr uint32_t kMaxDepth = kTolerantRunMaxDepth;

    TolerantRunQuestions(TransferOptions options, uint32_t residue, TolerantRunQuestion* out, size_t capacity)
        : m_Out(out)
        , m_Capacity(capacity)
        , m_Position(residue)
        , m_Residue(residue)
        , m_Options(options)
    {
        m_Last[0] = SIZE_MAX;
    }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    // A field at the current depth: a basic value of size bytes, or a
    // structure (size 0) whose fields follow between Enter and Leave.
    void Ask(const char* name, const char* typeName, uint32_t flags, uint32_t size)
    {
        if (m_Count == m_Capacity)
        {
            m_Failed = true;
            return;
        }
        TolerantRunQuestion& question = m_Out[m_Count];
        question.m_Name = name;
        question.m_TypeName = typeName;
        question.m_Depth = m_Depth + 1;
        question.m_Flags = flags;
        question.m_Size = size;
        question.m_AlignAfter = false;
        question.m_Offset = static_cast<int64_t>(m_Position - m_Residue);
        m_Position += size;
        m_Last[m_Depth] = m_Count++;
    }
    void Enter()
    {
        if (++m_Depth >= kMaxDepth)
        {
            m_Failed = true;
            m_Depth = kMaxDepth - 1;
        }
        m_Last[m_Depth] = SIZE_MAX;
    }
    void Leave()
    {
        if (m_Depth > 0)
            --m_Depth;
    }
    // TransferAlign: the run moves to the next multiple of 4 of the stream
    // position; the tree marks the last field begun under the current one.
    void Align()
    {
        if (m_Last[m_Depth] != SIZE_MAX && m_Last[m_Depth] < m_Count)
            m_Out[m_Last[m_Depth]].m_AlignAfter = true;
        m_Position = (m_Position + 3) & ~uint64_t(3);
    }
    size_t GetCount() const { return m_Failed ? SIZE_MAX : m_Count; }

private:
    TolerantRunQuestion* m_Out;
    size_t m_Capacity;
    size_t m_Count = 0;
    uint64_t m_Position;
    uint64_t m_Residue;
    TransferOptions m_Options;
    uint32_t m_Depth = 0;
    bool m_Failed = false;
    size_t m_Last[kMaxDepth];
};

inline void TransferAlign(TolerantRunQuestions& transfer)
{
    transfer.Align();
}

template <typename T>
inline void TransferField(TolerantRunQuestions& transfer, const char* name, T& value, FieldMetaFlags metaFlags = 0)
{
    static_assert(kFixedRunField<T>, "a fixed-run record holds only fixed-size fields");
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (kIsBasicSerializeType<T>)
    {
        transfer.Ask(name, SerializeTraits<T>::TypeName(), kTolerantLeafField, static_cast<uint32_t>(sizeof(T)));
    }
    else
    {
        transfer.Ask(name, SerializeTraits<T>::TypeName(), SerializeTraits<T>::kTolerantFlags, 0);
        transfer.Enter();
        TransferValue(transfer, value);
        transfer.Leave();
    }
}

template <typename T>
size_t DescribeTolerantRun(TransferOptions options, uint32_t residue, TolerantRunQuestion* out, size_t capacity)
{
    TolerantRunQuestions questions(options, residue, out, capacity);
    T value{};
    TransferValue(questions, value);
    return questions.GetCount();
}

// One address per fixed-run type: its layout, which also names the type in
// the tolerant reader's plan.
template <typename T>
const TolerantRunLayout* TolerantRunLayoutOf()
{
    static const TolerantRunLayout s_Layout = &DescribeTolerantRun<T>;
    return &s_Layout;
}

// A fixed-run record read directly: one bound check, then its fields; field
// by field, with the cursor's own checks, where the bound does not lie in the
// locked block.
template <typename T>
inline void TransferFixedRun(DirectBinaryRead& transfer, T& value)
{
    FixedRunMeasure measure(transfer.GetOptions());
    TransferValue(measure, value);
    StreamReadCursor& cursor = transfer.GetCursor();
    uint8_t* const at = cursor.OpenRun(measure.GetBytes());
    if (at == nullptr)
    {
        TransferValue(transfer, value);
        return;
    }
    FixedRunRead run(transfer.GetOptions(), at, cursor.GetBlockStart());
    TransferValue(run, value);
    cursor.CloseRun(run.GetPosition());
}

template <typename TTransfer, typename T>
requires(std::is_same_v<TTransfer, DirectBinaryRead> || std::is_same_v<TTransfer, SwappedBinaryRead> ||
         std::is_same_v<TTransfer, DirectBinaryWrite>) inline void TransferField(TTransfer& transfer, const char*,
                                                                                 T& value, FieldMetaFlags metaFlags = 0)
{
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (kIsBasicSerializeType<T>)
        TransferBasicValue(transfer, value);
    else if constexpr (kStoredAsItsBytes<T> && !std::is_same_v<TTransfer, SwappedBinaryRead>)
        TransferMemoryImage(transfer, value);
    else if constexpr (TransferAsFixedRun<T>::value && std::is_same_v<TTransfer, DirectBinaryRead>)
        TransferFixedRun(transfer, value);
    else
        TransferValue(transfer, value);
}

// A tolerant field that the compiled table did not answer: through the
// plan's steps or the lookup. Out of line, so that the compiled answer stays
// small enough to inline into every routine.
template <typename T>
__attribute__((noinline)) void TransferFieldThroughSteps(TolerantBinaryRead& transfer, const char* name, T& value)
{
    if constexpr (kIsBasicSerializeType<T>)
    {
        // The common case of a replayed plan: the value's stored position,
        // without a frame of its own.
        int64_t position;
        if (transfer.ReadTracedBasicField(name, SerializeTraits<T>::TypeName(), position))
        {
            TransferBasicValueAt(transfer, position, value);
            return;
        }
    }
    BasicTypeConverter converter = nullptr;
    const int32_t result =
        transfer.BeginField(name, SerializeTraits<T>::TypeName(), &converter, SerializeTraits<T>::kTolerantFlags);
    if (result == 0)
        return;
    if (result > 0)
    {
        if constexpr (kIsBasicSerializeType<T>)
        {
            TransferBasicValue(transfer, value);
        }
        else
        {
            if constexpr (kStoredAsItsBytes<T>)
                transfer.NoteImageType(name, SerializeTraits<T>::TypeName(), TolerantBinaryRead::ImageTypeTag<T>());
            else if constexpr (TransferAsFixedRun<T>::value)
                transfer.NoteRunType(name, SerializeTraits<T>::TypeName(), TolerantRunLayoutOf<T>());
            TransferValue(transfer, value);
        }
    }
    else if (converter != nullptr)
    {
        converter(&value, transfer);
    }
    transfer.EndField();
}

template <typename T>
inline void TransferField(TolerantBinaryRead& transfer, const char* name, T& value, FieldMetaFlags metaFlags = 0)
{
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (kIsBasicSerializeType<T>)
    {
        // Answered by the compiled table: the value's place in its run.
        int64_t offset;
        if (transfer.ReadCompiledBasicField(name, SerializeTraits<T>::TypeName(), offset))
        {
            TransferNativeBasicValueInRun(transfer, offset, value);
            return;
        }
    }
    else if constexpr (kStoredAsItsBytes<T>)
    {
        // Stored members that are the structure's own, in its order: one copy.
        // (Read member by member, it takes the steps' path: kept out of line,
        // so that the copy stays small enough to inline everywhere.)
        if (transfer.ReadCompiledImage(name, SerializeTraits<T>::TypeName(), value))
            return;
    }
    else
    {
        if constexpr (TransferAsFixedRun<T>::value)
        {
            // A stored layout that is the record's own: the direct read's run.
            if (uint8_t* const at =
                    transfer.OpenCompiledRun(name, SerializeTraits<T>::TypeName(), TolerantRunLayoutOf<T>()))
            {
                TolerantRunRead run(transfer.GetOptions(), at, transfer.GetCursor().GetBlockStart());
                TransferValue(run, value);
                return;
            }
        }
        // A structure or container begun from the compiled table; its members
        // ask their own questions.
        const int32_t compiled = transfer.BeginCompiledCompoundField(name, SerializeTraits<T>::TypeName(),
                                                                     SerializeTraits<T>::kTolerantFlags);
        if (compiled >= 0)
        {
            if (compiled > 0)
            {
                TransferValue(transfer, value);
                transfer.EndField();
            }
            return;
        }
    }
    TransferFieldThroughSteps(transfer, name, value);
}

template <typename T>
inline void TransferField(IDRemapTransfer& transfer, const char*, T& value, FieldMetaFlags metaFlags = 0)
{
    if (IsFieldSkipped(transfer, metaFlags))
        return;
    if constexpr (!kIsBasicSerializeType<T>)
    {
        if (metaFlags != 0)
            transfer.PushMetaFlags(metaFlags);
        TransferValue(transfer, value);
        if (metaFlags != 0)
            transfer.PopMetaFlags();
    }
}
