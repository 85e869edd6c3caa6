/*
 * Builds a JSON tree one field at a time and prints it as text. A field passes through BeginField,
 * a write into the current value, and EndField, which moves the finished value into its parent.
 * Nested fields repeat this inside the write, so the current pointer and the stack of meta flags
 * advance together and must be unwound in reverse order. At the start the current value is the
 * document's root object. OutputToString walks the finished tree with a printer that feeds a
 * growing byte buffer.
 */
#include "Runtime/serialize/JsonWriteTransfer.h"

// First: it configures the library's printers.
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/JsonParse.h"

#include <rapidjson/prettywriter.h>

#include <cstdio>
#include <new>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

static_assert(sizeof(JsonValue) <= sizeof(JsonValueStorage) && alignof(JsonValue) <= alignof(JsonValueStorage),
              "a JSON value fits its stack storage");

namespace
{
// The printers' nesting stack starts with room for this many levels.
constexpr size_t kJsonWriterLevels = 32;

// The printers' output: bytes under the TempAlloc label. Every byte is put
// through one inlined bounds test; a failed growth (already reported by the
// allocator) drops the bytes that do not fit rather than writing past the end.
class JsonWriteOutputBuffer
{
public:
    using Ch = char;

    JsonWriteOutputBuffer()
        : m_Bytes(kMemTempAlloc)
    {
    }

    void Put(char c)
    {
        if (m_Size == m_Bytes.size() && !Grow(1))
            return;
        m_Bytes[m_Size++] = c;
    }
    void Reserve(size_t count)
    {
        if (m_Bytes.size() - m_Size < count)
            Grow(count);
    }
    void Flush() {}
    const char* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Size; }

private:
    // At least doubles the room, so a long run of single bytes causes few reallocations. An empty
    // buffer asked for 1 byte gets 256; one with room for 256, 250 written and 600 more wanted
    // goes to 850, since 512 would not do. The answer is taken from the size after the resize,
    // which is how a failed growth shows.
    bool Grow(size_t count)
    {
        size_t wanted = m_Bytes.size() * 2;
        if (wanted < m_Size + count)
            wanted = m_Size + count;
        if (wanted < 256)
            wanted = 256;
        m_Bytes.Resize(wanted, true);
        return m_Bytes.size() - m_Size >= count;
    }

    // Its size is the room available, not the length of the text, which m_Size counts.
    dynamic_array<char> m_Bytes;
    size_t m_Size = 0;
};

// Found by the printers' unqualified calls in place of their generic forms.
void PutReserve(JsonWriteOutputBuffer& buffer, size_t count)
{
    buffer.Reserve(count);
}
void PutUnsafe(JsonWriteOutputBuffer& buffer, char c)
{
    // PutReserve has no way to report a failed growth, so the bounds test in Put is still needed
    // here.
    buffer.Put(c);
}

JsonValue& JsonWriteLocalValue(JsonValueStorage& storage)
{
    // The storage is declared as plain bytes; launder gives a valid pointer to the value
    // BeginField constructed in them.
    return *std::launder(reinterpret_cast<JsonValue*>(storage.bytes));
}

// Eight bytes from the least significant, two lower-case digits each.
void JsonWriteFormatHex64(uint64_t value, char (&text)[17])
{
    static const char kDigits[] = "0123456789abcdef";
    // 0x1A2B gives "2b1a000000000000": the first pass takes byte 0x2b, the second 0x1a, and the
    // other six write zeros.
    for (int i = 0; i < 8; ++i)
    {
        const unsigned byte = static_cast<unsigned>(value >> (8 * i)) & 0xffu;
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0xfu];
    }
    text[16] = '\0';
}

// Without this flag the library's writer refuses such a number and the printing stops there,
// leaving the text cut short.
static_assert((rapidjson::kWriteDefaultFlags & rapidjson::kWriteNanAndInfFlag) != 0,
              "the printers write NaN and the infinities");
} // namespace

JsonWriteTransfer::JsonWriteTransfer(TransferOptions options)
    : m_Options(options)
    , m_MetaFlags(kMemTempAlloc)
{
    m_MetaFlags.Reserve(64);
    // This bottom entry lets GetMetaFlags and BeginField read the top of the stack before a field
    // is open.
    m_MetaFlags.PushBack(0);
    m_Document = VELTO_NEW(JsonDocument, kMemTempAlloc, rapidjson::kObjectType, &m_Allocator, kJsonDocumentStackBytes,
                           &m_Allocator);
    m_Current = m_Document;
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    // The document must go while m_Allocator, from which it takes its memory, still exists;
    // members are destroyed only after this body.
    VELTO_DELETE(m_Document, kMemTempAlloc);
}

JsonValue* JsonWriteTransfer::BeginField(FieldMetaFlags flags, JsonValueStorage& local)
{
    // Flags pass down to nested fields: 0x1000000 given to an array of 64-bit integers also holds
    // for its elements, which are transferred with no flags of their own.
    m_MetaFlags.PushBack(flags | m_MetaFlags.back());
    JsonValue* parent = m_Current;
    // An object suits structures, which add members to it; scalars, strings and arrays replace it.
    m_Current = new (local.bytes) JsonValue(rapidjson::kObjectType);
    return parent;
}

void JsonWriteTransfer::EndField(JsonValue* parent, const char* name, JsonValueStorage& local)
{
    JsonValue& value = JsonWriteLocalValue(local);
    // A null current value, set through SetCurrent while the field was open, means that the field
    // is not appended.
    if (m_Current != nullptr)
        AppendToParent(parent, name, value);
    // Placement new calls for an explicit destructor. Appending has moved the content out and left
    // a null value, so the parent's copy is unaffected.
    value.~JsonValue();
    m_MetaFlags.PopBack();
    m_Current = parent;
}

void JsonWriteTransfer::AppendToParent(JsonValue* parent, const char* name, JsonValue& value)
{
    if (parent != nullptr && parent->IsArray())
    {
        parent->PushBack(value, m_Allocator);
    }
    else if (parent != nullptr && parent->IsObject())
    {
        // No search for an existing member is made, so transferring the same name twice leaves two
        // members with that key.
        JsonValue key(name != nullptr ? name : "", m_Allocator);
        parent->AddMember(key, value, m_Allocator);
    }
    else
    {
        EngineLog("Unexpected node type.", 0, "", 0, kLogModeError);
    }
}

void JsonWriteTransfer::BeginArray(size_t count)
{
    m_Current->SetArray();
    // Reserving up front lets the elements be pushed without regrowing the array; an empty array
    // needs no memory.
    if (count > 0)
        m_Current->Reserve(static_cast<rapidjson::SizeType>(count), m_Allocator);
}

void JsonWriteTransfer::SetVersion(int version)
{
    char text[256];
    std::snprintf(text, sizeof(text), "%d", version);
    JsonValue value(text, m_Allocator);
    AppendToParent(m_Current, "serializedVersion", value);
}

void JsonWriteTransfer::SetStringValue(const char* text)
{
    // The allocator overload copies the text. The hexadecimal writers depend on that, as they pass
    // a buffer on their own stack.
    m_Current->SetString(text, m_Allocator);
}

void JsonWriteTransfer::WriteBool(bool value)
{
    m_Current->SetBool(value);
}

void JsonWriteTransfer::WriteInt(int32_t value)
{
    m_Current->SetInt(value);
}

void JsonWriteTransfer::WriteUInt(uint32_t value)
{
    m_Current->SetUint(value);
}

void JsonWriteTransfer::WriteInt64(int64_t value)
{
    if ((GetMetaFlags() & kMetaFlagHexInteger) != 0)
    {
        char text[17];
        // The unsigned cast keeps the bit pattern, so -1 comes out as sixteen "f" digits.
        JsonWriteFormatHex64(static_cast<uint64_t>(value), text);
        SetStringValue(text);
    }
    else
    {
        m_Current->SetInt64(value);
    }
}

void JsonWriteTransfer::WriteUInt64(uint64_t value)
{
    if ((GetMetaFlags() & kMetaFlagHexInteger) != 0)
    {
        char text[17];
        JsonWriteFormatHex64(value, text);
        SetStringValue(text);
    }
    else
    {
        m_Current->SetUint64(value);
    }
}

void JsonWriteTransfer::WriteDouble(double value)
{
    // Floats arrive here already widened, so 0.1f prints as 0.10000000149011612, the shortest form
    // of the double and not of the float.
    m_Current->SetDouble(value);
}

void JsonWriteTransfer::OutputToString(core::string& out, int flags) const
{
    JsonWriteOutputBuffer buffer;
    // Holds the printer's nesting stack apart from the document's allocator, so printing adds
    // nothing to the document's memory. It is declared before the writers because they must be
    // destroyed first.
    JsonAllocator stackAllocator;
    if ((flags & 1) != 0)
    {
        rapidjson::PrettyWriter<JsonWriteOutputBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator>
            writer(buffer, &stackAllocator, kJsonWriterLevels);
        writer.SetIndent(' ', 4);
        m_Document->Accept(writer);
    }
    else
    {
        rapidjson::Writer<JsonWriteOutputBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> writer(
            buffer, &stackAllocator, kJsonWriterLevels);
        m_Document->Accept(writer);
    }
    // The length is passed because the buffer holds no terminating NUL.
    out.Assign(buffer.Data(), buffer.Size());
}

// ---- Types whose JSON form is their own ---------------------------------------------

void TransferValue(JsonWriteTransfer& transfer, ColorRGBA32& value)
{
    transfer.Transfer(value.r, "r");
    transfer.Transfer(value.g, "g");
    transfer.Transfer(value.b, "b");
    transfer.Transfer(value.a, "a");
}

void TransferValue(JsonWriteTransfer& transfer, Gradient& gradient)
{
    // Members keep the order of the calls, so the version has to be set before any field is
    // transferred.
    transfer.SetVersion(2);
    // All kMaxKeys slots are written in each of the three loops, whatever the key counts say; a
    // reader needs the counts written at the end to know how many are in use.
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.key[i], kGradientKeyNames[i], kMetaFlagMember);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.ctime[i], kGradientColorTimeNames[i], kMetaFlagMember);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.atime[i], kGradientAlphaTimeNames[i], kMetaFlagMember);
    transfer.Transfer(gradient.m_Mode, "m_Mode", kMetaFlagMember);
    transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", kMetaFlagMember);
    transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaFlagMember);
}

void TransferValue(JsonWriteTransfer& transfer, AnimationCurve& curve)
{
    transfer.SetVersion(2);
    transfer.Transfer(curve.m_Curve, kFieldNameCurve, kMetaFlagMember);
    transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kMetaFlagMember);
    transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kMetaFlagMember);
    transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kMetaFlagMember);
}
