#pragma once
// JsonReadTransfer: the transfer back end that parses a JSON text once and
// fills the fields a type transfers to it from the parsed document.
//
// Fields are found by name in the current object, so members may stand in any
// order; a missing member leaves its field as it was; members nobody asks for
// are ignored; a field missing under its name is looked for under the former
// names registered for (the enclosing type's name, the field's name). Values
// of another JSON kind than the writer produces are converted leniently: an
// integer field takes any number (truncated toward zero, saturated to 32 bits
// unsigned, its low bits kept) or the leading decimal digits of a string; a
// boolean a string equal to "true" in any case or a non-zero number; a float a
// plain decimal string (no exponent); a string any scalar as text. Anything
// else gives 0, false or the empty string. A 64-bit field takes only an
// integer number, or with meta flag 0x1000000 a string of at least 16
// hexadecimal digits, and keeps its value otherwise.
//
// A text that does not parse, or nests objects and arrays deeper than the
// parser's limit, gives an empty reader: every named field keeps its value and
// nothing is logged.
//
// One thread, one call chain: the document lives under the TempAlloc label.
// Read in place, the text is modified and must outlive the reader.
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

// One level per field being read: its stored version (-1 until looked up) and
// the meta flags in force.
struct JsonReadLevel
{
    int32_t version;
    FieldMetaFlags metaFlags;
};

// Exactly count elements, new ones from their default value (not leftover
// bytes: a structured element whose node is not an object keeps what it starts
// with). An array without storage takes the label first. False when the
// allocation failed (already reported).
template <typename E, size_t A>
bool JsonResizeArray(dynamic_array<E, A>& array, size_t count, MemoryLabel label)
{
    if (array.capacity() == 0)
        array.SetLabel(label);
    if (count < array.size())
        array.Resize(count, true);
    else
        array.ResizeFill(count, E(), true);
    return array.size() == count;
}
template <typename E, typename TAllocator>
bool JsonResizeArray(std::vector<E, TAllocator>& array, size_t count, MemoryLabel label)
{
    return ResizeArrayForRead(array, count, label);
}

class JsonReadTransfer
{
public:
    // label is given to containers the reader fills that own no storage yet.
    JsonReadTransfer(const char* text, TransferOptions options, MemoryLabel label, bool inSitu);
    ~JsonReadTransfer();
    JsonReadTransfer(const JsonReadTransfer&) = delete;
    JsonReadTransfer& operator=(const JsonReadTransfer&) = delete;

    // Fills value from the member name of the current object (or, without a
    // name inside an array, from the element at the array cursor), or leaves
    // it unchanged.
    template <typename T>
    void Transfer(T& value, const char* name, FieldMetaFlags flags = kMetaFlagNone);

    bool LastFieldWasRead() const { return m_LastFieldWasRead; }
    // The stored version of the value being read: its "serializedVersion"
    // member read as an int field, 1 when absent. Looked up once per level.
    int32_t GetDataVersion();
    void SetVersion(int version) { m_DeclaredVersion = version; }
    // The member of the current object, without former names; null when absent
    // or when the current value is not an object.
    JsonValue* GetMemberNode(const char* name) const;
    // In an object the first member called name; in an array the element at
    // the array cursor (which then advances); else nothing. When nothing is
    // found and a type name is set, the former names of (type name, name) are
    // tried in turn.
    JsonValue* FindFieldNode(JsonValue* in, const char* name);

    TransferOptions GetOptions() const { return m_Options; }
    void SetOptions(TransferOptions options) { m_Options = options; }
    bool HasOption(uint32_t option) const { return (m_Options & option) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }
    JsonValue* GetCurrent() const { return m_Current; }
    void SetCurrent(JsonValue* value) { m_Current = value; }
    const char* GetTypeName() const { return m_TypeName; }
    void SetTypeName(const char* typeName) { m_TypeName = typeName; }
    FieldMetaFlags GetMetaFlags() const { return m_Levels.back().metaFlags; }
    void OrMetaFlags(FieldMetaFlags flags) { m_Levels.back().metaFlags |= flags; }

    // Conversions of one JSON value into a basic field, under the meta flags in
    // force (see the banner).
    static bool ConvertBool(const JsonValue& node);
    static uint32_t ConvertSigned(const JsonValue& node);
    static uint32_t ConvertUnsigned(const JsonValue& node, bool byteAsBool);
    static float ConvertFloat(const JsonValue& node);
    static double ConvertDouble(const JsonValue& node);
    // False, and value unchanged, when the node holds no 64-bit value.
    static bool ConvertInt64(const JsonValue& node, bool hex, int64_t& value);
    static bool ConvertUInt64(const JsonValue& node, bool hex, uint64_t& value);
    static void ConvertString(const JsonValue& node, core::string& text);

    // A member whose content the caller reads (script objects, whose fields
    // only their command lists know). BeginNestedField looks the member up as
    // Transfer does (former names under the enclosing type name included) and
    // makes it current under a level of its own, with typeName as the type
    // name its members' former names are looked up under; null, with nothing
    // changed and the field not read, when it is absent or skipped.
    // EndNestedField restores what Begin changed and marks the field read.
    struct NestedScope
    {
        JsonValue* savedCurrent = nullptr;
        const char* savedTypeName = nullptr;
    };
    JsonValue* BeginNestedField(const char* name, FieldMetaFlags flags, const char* typeName, NestedScope& scope);
    void EndNestedField(const NestedScope& scope);
    // 0 null, 1 an array, 2 anything else.
    static int NodeArrayKind(const JsonValue& node) { return ArrayKind(node); }
    static size_t NodeArrayLength(const JsonValue& node) { return ArrayLength(node); }
    static JsonValue& NodeArrayElement(JsonValue& node, size_t index) { return ArrayElement(node, index); }
    // Logs "Unexpected node type." as an error.
    static void ReportUnexpectedNode() { LogUnexpectedNode(); }

private:
    bool CurrentIsObject() const;
    void PushLevel(FieldMetaFlags flags);
    void PopLevel() { m_Levels.PopBack(); }

    // What a container's node holds: 0 null, 1 an array, 2 anything else.
    static int ArrayKind(const JsonValue& node);
    static size_t ArrayLength(const JsonValue& node);
    static JsonValue& ArrayElement(JsonValue& node, size_t index);
    static void LogUnexpectedNode();

    template <typename T>
    void ReadValue(T& value, JsonValue& node);
    template <typename T>
    void ReadElement(T& element, JsonValue& node);
    template <typename TContainer>
    void ReadArray(TContainer& array, JsonValue& node);

    TransferOptions m_Options;
    MemoryLabel m_Label;
    int32_t m_DeclaredVersion;
    const char* m_TypeName;
    bool m_LastFieldWasRead;
    JsonValue* m_Current;
    dynamic_array<JsonReadLevel> m_Levels;
    JsonAllocator m_Allocator;
    JsonDocument* m_Document;
    uint32_t m_ArrayCursor;
};

template <typename T>
void JsonReadTransfer::Transfer(T& value, const char* name, FieldMetaFlags flags)
{
    m_LastFieldWasRead = false;
    if ((flags & kMetaFlagSkippedByOption) != 0 && HasOption(kTransferSkipMarkedFields))
        return;
    if (name != nullptr && !CurrentIsObject())
        return;
    JsonValue* node = FindFieldNode(m_Current, name);
    if (node == nullptr)
        return;
    JsonValue* const savedCurrent = m_Current;
    const char* const savedTypeName = m_TypeName;
    m_Current = node;
    m_TypeName = SerializeTraits<T>::TypeName();
    PushLevel(flags);
    ReadValue(value, *node);
    m_LastFieldWasRead = true;
    PopLevel();
    m_Current = savedCurrent;
    m_TypeName = savedTypeName;
}

template <typename T>
void JsonReadTransfer::ReadValue(T& value, JsonValue& node)
{
    if constexpr (kJsonIsStructure<T>)
        TransferValue(*this, value);
    else
        ReadElement(value, node);
}

// An array element or a field's value, with current already on a field's node
// (for a field) or anywhere (for an element: a structure becomes current for
// its own routine, without a level of its own).
template <typename T>
void JsonReadTransfer::ReadElement(T& element, JsonValue& node)
{
    if constexpr (std::is_same_v<T, bool>)
    {
        element = ConvertBool(node);
    }
    else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4)
    {
        if constexpr (std::is_signed_v<T>)
        {
            element = static_cast<T>(ConvertSigned(node));
        }
        else
        {
            const bool byteAsBool = std::is_same_v<T, uint8_t> && (GetMetaFlags() & kMetaFlagTreatByteAsBool) != 0;
            element = static_cast<T>(ConvertUnsigned(node, byteAsBool));
        }
    }
    else if constexpr (std::is_same_v<T, int64_t>)
    {
        ConvertInt64(node, (GetMetaFlags() & kMetaFlagHexInteger) != 0, element);
    }
    else if constexpr (std::is_same_v<T, uint64_t>)
    {
        ConvertUInt64(node, (GetMetaFlags() & kMetaFlagHexInteger) != 0, element);
    }
    else if constexpr (std::is_same_v<T, float>)
    {
        element = ConvertFloat(node);
    }
    else if constexpr (std::is_same_v<T, double>)
    {
        element = ConvertDouble(node);
    }
    else if constexpr (std::is_same_v<T, core::string>)
    {
        ConvertString(node, element);
    }
    else if constexpr (std::is_same_v<T, SharedConstString>)
    {
        core::string text(kMemTempAlloc);
        ConvertString(node, text);
        element.Assign(text.c_str(), kMemString);
    }
    else if constexpr (kJsonIsArray<T>)
    {
        ReadArray(element, node);
    }
    else
    {
        JsonValue* const savedCurrent = m_Current;
        const char* const savedTypeName = m_TypeName;
        m_Current = &node;
        m_TypeName = SerializeTraits<T>::TypeName();
        TransferValue(*this, element);
        m_Current = savedCurrent;
        m_TypeName = savedTypeName;
    }
}

template <typename TContainer>
void JsonReadTransfer::ReadArray(TContainer& array, JsonValue& node)
{
    const int kind = ArrayKind(node);
    if (kind == 2)
    {
        LogUnexpectedNode();
        return;
    }
    const size_t count = kind == 1 ? ArrayLength(node) : 0;
    if (!JsonResizeArray(array, count, m_Label))
        return;
    for (size_t i = 0; i < count; ++i)
        ReadElement(array[i], ArrayElement(node, i));
}

// ---- The field protocol ---------------------------------------------------------

template <typename T>
inline void TransferField(JsonReadTransfer& transfer, const char* name, T& value,
                          FieldMetaFlags metaFlags = kMetaFlagNone)
{
    transfer.Transfer(value, name, metaFlags);
}

inline void TransferSetVersion(JsonReadTransfer& transfer, int16_t version)
{
    transfer.SetVersion(version);
}

inline void TransferMarkVectorValue(JsonReadTransfer& transfer)
{
    transfer.OrMetaFlags(kMetaFlagVectorValue);
}

// ---- Types whose JSON form is their own ---------------------------------------------

void TransferValue(JsonReadTransfer& transfer, ColorRGBA32& value);
// Version 1 (or none) stored the keys as byte colours; every read ends with
// the key-count check.
void TransferValue(JsonReadTransfer& transfer, Gradient& gradient);
// Version 1 (or none) with bit 5 set stood for the whole upper half.
void TransferValue(JsonReadTransfer& transfer, BitField& value);
