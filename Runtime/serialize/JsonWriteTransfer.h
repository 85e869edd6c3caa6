#pragma once
// JsonWriteTransfer: the transfer back end that writes the fields handed to it
// into a JSON document held in memory, then prints the document, compact or
// pretty, into an engine string.
//
// Each field becomes a member of the value being filled (its key the field's
// name), or an element when that value is an array: basic numbers as JSON
// numbers, booleans as true or false, strings as JSON strings, arrays as JSON
// arrays, structures as objects of their own fields in transfer order, led by
// "serializedVersion" (a decimal string) when their version is 2 or more.
// Floats print as the shortest decimal that reads back to the same double
// (1 as 1.0); NaN and the infinities as the bare words NaN, Infinity and
// -Infinity. Meta flag 0x100 writes an unsigned byte as a boolean, 0x1000000
// a 64-bit integer as 16 hexadecimal digits (least significant byte first),
// and under option bit 1 a field with 0x80000 is left out.
//
// One thread, one call chain: the document and every value in it live under
// the TempAlloc label and belong to the transfer.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/JsonAllocator.h"
#include "Runtime/serialize/JsonTransferTraits.h"
#include "Runtime/serialize/TransferField.h"
#include "Runtime/serialize/TransferOptions.h"

// Room for one JSON value on the stack of the template code, which sees the
// value type only by name.
struct alignas(8) JsonValueStorage
{
    unsigned char bytes[16];
};

class JsonWriteTransfer
{
public:
    explicit JsonWriteTransfer(TransferOptions options);
    ~JsonWriteTransfer();
    JsonWriteTransfer(const JsonWriteTransfer&) = delete;
    JsonWriteTransfer& operator=(const JsonWriteTransfer&) = delete;

    // Appends the value under name to the current value (the name is unused
    // when the current value is an array). The value is only read.
    template <typename T>
    void Transfer(T& value, const char* name, FieldMetaFlags flags = kMetaFlagNone);

    // Appends "serializedVersion" with the version as a decimal string.
    void SetVersion(int version);
    // Replaces the current value by a copy of the text (up to its first NUL).
    void SetStringValue(const char* text);
    // Moves value into parent: pushed onto an array, added as the member name
    // (copied) of an object. Any other parent logs "Unexpected node type." and
    // the value is dropped.
    void AppendToParent(JsonValue* parent, const char* name, JsonValue& value);
    // Prints the whole document into out, replacing its content: pretty (four
    // spaces per level) with bit 0 of flags, else compact. Does not change the
    // document.
    void OutputToString(core::string& out, int flags) const;

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }
    JsonValue* GetCurrent() const { return m_Current; }
    void SetCurrent(JsonValue* value) { m_Current = value; }
    // The meta flags in force: the field's own or-ed with every enclosing one.
    FieldMetaFlags GetMetaFlags() const { return m_MetaFlags.back(); }
    void OrMetaFlags(FieldMetaFlags flags) { m_MetaFlags.back() |= flags; }

    // Scalars written into the current value, for the transfer routines of
    // types with a form of their own.
    void WriteBool(bool value);
    void WriteInt(int32_t value);
    void WriteUInt(uint32_t value);
    // With meta flag 0x1000000 in force, the hexadecimal string form.
    void WriteInt64(int64_t value);
    void WriteUInt64(uint64_t value);
    void WriteDouble(double value);

    // A member whose content the caller produces (script objects, whose
    // fields only their command lists know): BeginField makes a fresh object
    // in local the current value, under flags or-ed with the enclosing ones,
    // and answers the parent to hand to EndField, which appends the value
    // under name (an element when the parent is an array) and makes the parent
    // current again. Between the two, Transfer adds members, or BeginArray
    // turns the value into an array whose elements are fields of their own.
    // Calls pair up in stack order; local must outlive the pair.
    JsonValue* BeginField(FieldMetaFlags flags, JsonValueStorage& local);
    void EndField(JsonValue* parent, const char* name, JsonValueStorage& local);
    // Replaces the current value by an empty array with room for count
    // elements.
    void BeginArray(size_t count);
    // Whether a field with these flags is left out under the options.
    bool SkipsField(FieldMetaFlags flags) const
    {
        return (flags & kMetaFlagSkippedByOption) != 0 && HasOption(kTransferSkipMarkedFields);
    }

private:
    template <typename T>
    void WriteValue(T& value);

    TransferOptions m_Options;
    dynamic_array<FieldMetaFlags> m_MetaFlags;
    JsonValue* m_Current;
    JsonAllocator m_Allocator;
    JsonDocument* m_Document;
};

template <typename T>
void JsonWriteTransfer::Transfer(T& value, const char* name, FieldMetaFlags flags)
{
    if (SkipsField(flags))
        return;
    JsonValueStorage local;
    JsonValue* parent = BeginField(flags, local);
    WriteValue(value);
    EndField(parent, name, local);
}

template <typename T>
void JsonWriteTransfer::WriteValue(T& value)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        WriteBool(value);
    }
    else if constexpr (std::is_same_v<T, uint8_t>)
    {
        if ((GetMetaFlags() & kMetaFlagTreatByteAsBool) != 0)
            WriteBool(value != 0);
        else
            WriteUInt(value);
    }
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
    {
        if constexpr (std::is_signed_v<T>)
            WriteInt(value);
        else
            WriteUInt(value);
    }
    else if constexpr (std::is_same_v<T, int64_t>)
    {
        WriteInt64(value);
    }
    else if constexpr (std::is_same_v<T, uint64_t>)
    {
        WriteUInt64(value);
    }
    else if constexpr (std::is_floating_point_v<T>)
    {
        WriteDouble(static_cast<double>(value));
    }
    else if constexpr (kJsonIsString<T>)
    {
        SetStringValue(value.c_str());
    }
    else if constexpr (kJsonIsArray<T>)
    {
        const size_t count = value.size();
        BeginArray(count);
        for (size_t i = 0; i < count; ++i)
            Transfer(value[i], kTypeNameData);
    }
    else
    {
        TransferValue(*this, value);
    }
}

// ---- The field protocol ---------------------------------------------------------

template <typename T>
inline void TransferField(JsonWriteTransfer& transfer, const char* name, T& value,
                          FieldMetaFlags metaFlags = kMetaFlagNone)
{
    transfer.Transfer(value, name, metaFlags);
}

// Only versions of 2 and more are written.
inline void TransferSetVersion(JsonWriteTransfer& transfer, int16_t version)
{
    if (version >= 2)
        transfer.SetVersion(version);
}

inline void TransferMarkVectorValue(JsonWriteTransfer& transfer)
{
    transfer.OrMetaFlags(kMetaFlagVectorValue);
}

// ---- Types whose JSON form is their own ---------------------------------------------

// The four bytes "r", "g", "b", "a" as integers.
void TransferValue(JsonWriteTransfer& transfer, ColorRGBA32& value);
void TransferValue(JsonWriteTransfer& transfer, Gradient& gradient);
// As the other back ends, without touching the curve's evaluation caches.
void TransferValue(JsonWriteTransfer& transfer, AnimationCurve& curve);
