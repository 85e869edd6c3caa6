/*
 * Parses the text once in the constructor and then answers field requests by moving a current-node
 * pointer through the document. For each field the node is looked up, made current under a new
 * level, converted or handed to the type's own routine, and then the previous node and type name
 * are put back. The level stack carries meta flags inward and caches the stored version, so pushes
 * and pops must balance. The conversions are static and depend only on the node and their
 * arguments.
 */
#include "Runtime/serialize/JsonReadTransfer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/JsonParse.h"

namespace
{
// Toward zero into 0..4294967295: negative values (and NaN) give 0, larger
// ones the maximum.
uint32_t JsonReadSaturateToUInt32(double value)
{
    // The negated test also catches NaN, whose comparisons are all false. With both ends cut off,
    // the cast below stays in the range the language defines: 3.9 gives 3, -2.0 gives 0.
    if (!(value > 0.0))
        return 0;
    if (value >= 4294967295.0)
        return 0xffffffffu;
    return static_cast<uint32_t>(value);
}

// The decimal text's value, its low 32 bits.
uint32_t JsonReadParseIntBits(const char* text)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(ParseIntText(text)));
}

// The nearest float; magnitudes beyond the float range become infinities
// (the language leaves the plain conversion undefined for them).
float JsonReadNarrowToFloat(double value)
{
    if (value > static_cast<double>(FLT_MAX))
        return INFINITY;
    if (value < -static_cast<double>(FLT_MAX))
        return -INFINITY;
    return static_cast<float>(value);
}

int JsonReadHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first 16 characters as eight byte pairs, least significant byte first.
// False, and nothing stored, unless the string has 16 hexadecimal digits
// there: a shorter text must not be read past its end.
bool JsonReadParseHex64(const JsonValue& node, uint64_t& value)
{
    if (!node.IsString() || node.GetStringLength() < 16)
        return false;
    const char* text = node.GetString();
    uint64_t result = 0;
    for (int i = 0; i < 8; ++i)
    {
        const int high = JsonReadHexDigit(text[2 * i]);
        const int low = JsonReadHexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // Pair i lands in byte i: "0a01" followed by twelve zeros gives 0x0a | 0x01 << 8 = 0x10a,
        // which is 266.
        result |= static_cast<uint64_t>((high << 4) | low) << (8 * i);
    }
    value = result;
    return true;
}
// The value of the object's first member called name, or null. Compared as
// iterators of one type: mixed iterator kinds make the comparison ambiguous
// under the rewritten operators of C++20.
JsonValue* JsonReadFindMember(JsonValue& object, const char* name)
{
    const JsonValue& search = object;
    const JsonValue::ConstMemberIterator member = search.FindMember(name);
    const JsonValue::ConstMemberIterator end = search.MemberEnd();
    // Casting const away is allowed here because the object came in as non-const.
    return member != end ? const_cast<JsonValue*>(&member->value) : nullptr;
}
} // namespace

JsonReadTransfer::JsonReadTransfer(const char* text, TransferOptions options, MemoryLabel label, bool inSitu)
    : m_Options(options)
    , m_Label(label)
    , m_DeclaredVersion(0)
    , m_TypeName(nullptr)
    , m_LastFieldWasRead(false)
    , m_Current(nullptr)
    , m_Levels(kMemTempAlloc)
    , m_Document(nullptr)
    , m_ArrayCursor(0)
{
    m_Levels.Reserve(64);
    // The bottom level stands for the root value. PushLevel, GetDataVersion and GetMetaFlags read
    // the top without a check, so the stack must never become empty.
    m_Levels.PushBack(JsonReadLevel{-1, 0});
    m_Document = VELTO_NEW(JsonDocument, kMemTempAlloc, &m_Allocator, kJsonDocumentStackBytes, &m_Allocator);
    ParseJsonText(*m_Document, m_Allocator, text, inSitu);
    // After a failed parse this is a null value, neither object nor array, so lookups in it find
    // nothing.
    m_Current = m_Document;
}

JsonReadTransfer::~JsonReadTransfer()
{
    // Runs before the members are destroyed, so m_Allocator, whose address the document holds,
    // still exists while the document frees its memory.
    VELTO_DELETE(m_Document, kMemTempAlloc);
}

bool JsonReadTransfer::CurrentIsObject() const
{
    return m_Current != nullptr && m_Current->IsObject();
}

void JsonReadTransfer::PushLevel(FieldMetaFlags flags)
{
    // Flags are inherited from the enclosing level but the version is not: -1 makes the nested
    // value look up its own.
    m_Levels.PushBack(JsonReadLevel{-1, flags | m_Levels.back().metaFlags});
}

JsonValue* JsonReadTransfer::GetMemberNode(const char* name) const
{
    if (name == nullptr || !CurrentIsObject())
        return nullptr;
    return JsonReadFindMember(*m_Current, name);
}

namespace
{
// An array ignores the name and hands out the element at the cursor. The cursor moves only when an
// element is returned, so a request past the end leaves it in place.
JsonValue* JsonReadFindInNode(JsonValue* in, const char* name, uint32_t& arrayCursor)
{
    if (in == nullptr)
        return nullptr;
    if (in->IsObject())
    {
        if (name == nullptr)
            return nullptr;
        return JsonReadFindMember(*in, name);
    }
    if (in->IsArray())
    {
        if (arrayCursor >= in->Size())
            return nullptr;
        return &(*in)[arrayCursor++];
    }
    return nullptr;
}
} // namespace

JsonValue* JsonReadTransfer::FindFieldNode(JsonValue* in, const char* name)
{
    JsonValue* found = JsonReadFindInNode(in, name, m_ArrayCursor);
    if (found != nullptr || m_TypeName == nullptr || name == nullptr)
        return found;
    // m_TypeName is still the enclosing type here, because callers switch it to the field's own
    // type only after the lookup.
    const FieldRenameSet* formerNames = FindFieldRenames(GetFieldRenameTable(), m_TypeName, name);
    if (formerNames == nullptr)
        return nullptr;
    for (const char* formerName : *formerNames)
    {
        found = JsonReadFindInNode(in, formerName, m_ArrayCursor);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

JsonValue* JsonReadTransfer::BeginNestedField(const char* name, FieldMetaFlags flags, const char* typeName,
                                              NestedScope& scope)
{
    // Cleared first, so that each early return below reports the field as not read.
    m_LastFieldWasRead = false;
    if ((flags & kMetaFlagSkippedByOption) != 0 && HasOption(kTransferSkipMarkedFields))
        return nullptr;
    // Without this test a named field requested inside an array would take the element at the
    // cursor, whatever its name.
    if (name != nullptr && !CurrentIsObject())
        return nullptr;
    JsonValue* node = FindFieldNode(m_Current, name);
    if (node == nullptr)
        return nullptr;
    scope.savedCurrent = m_Current;
    scope.savedTypeName = m_TypeName;
    m_Current = node;
    m_TypeName = typeName;
    PushLevel(flags);
    return node;
}

void JsonReadTransfer::EndNestedField(const NestedScope& scope)
{
    PopLevel();
    m_Current = scope.savedCurrent;
    m_TypeName = scope.savedTypeName;
    // Set last, because transfers made inside the nested field overwrite the flag with their own
    // results.
    m_LastFieldWasRead = true;
}

int32_t JsonReadTransfer::GetDataVersion()
{
    JsonReadLevel& level = m_Levels.back();
    if (level.version != -1)
        return level.version;
    // Read through GetMemberNode rather than Transfer, so asking for the version disturbs neither
    // the last-read flag nor the array cursor. A stored -1 equals the marker for unknown and ends
    // up as 1.
    if (const JsonValue* stored = GetMemberNode("serializedVersion"))
        level.version = static_cast<int32_t>(ConvertSigned(*stored));
    if (level.version == -1)
        level.version = 1;
    return level.version;
}

// The difference matters to ReadArray: null empties the container, while kind 2 logs an error and
// leaves its contents alone.
int JsonReadTransfer::ArrayKind(const JsonValue& node)
{
    if (node.IsNull())
        return 0;
    return node.IsArray() ? 1 : 2;
}

size_t JsonReadTransfer::ArrayLength(const JsonValue& node)
{
    return node.Size();
}

JsonValue& JsonReadTransfer::ArrayElement(JsonValue& node, size_t index)
{
    return node[static_cast<rapidjson::SizeType>(index)];
}

void JsonReadTransfer::LogUnexpectedNode()
{
    EngineLog("Unexpected node type.", 0, "", 0, kLogModeError);
}

// ---- Conversions ------------------------------------------------------------------

bool JsonReadTransfer::ConvertBool(const JsonValue& node)
{
    if (node.IsBool())
        return node.GetBool();
    // The text is compared, not evaluated: "TRUE" gives true, but "1" gives false although the
    // number 1 gives true.
    if (node.IsString())
        return CompareStringsIgnoreCase(node.GetString(), "true") == 0;
    if (node.IsNumber())
        return node.GetDouble() != 0.0;
    return false;
}

uint32_t JsonReadTransfer::ConvertSigned(const JsonValue& node)
{
    // Tested before the general number case to keep negative values: -1 becomes 0xffffffff, which
    // the caller's cast to a signed type turns back into -1. Through the saturating path it would
    // be 0. Narrower fields keep the low bits, so 300 read into 8 bits gives 44.
    if (node.IsInt())
        return static_cast<uint32_t>(node.GetInt());
    if (node.IsNumber())
        return JsonReadSaturateToUInt32(node.GetDouble());
    if (node.IsString())
        return JsonReadParseIntBits(node.GetString());
    return 0;
}

uint32_t JsonReadTransfer::ConvertUnsigned(const JsonValue& node, bool byteAsBool)
{
    if (byteAsBool && node.IsBool())
        return node.GetBool() ? 1 : 0;
    // A negative number fails this test and saturates, so -1 gives 0 here, unlike in
    // ConvertSigned.
    if (node.IsUint())
        return node.GetUint();
    if (node.IsNumber())
        return JsonReadSaturateToUInt32(node.GetDouble());
    if (node.IsString())
        return JsonReadParseIntBits(node.GetString());
    return 0;
}

float JsonReadTransfer::ConvertFloat(const JsonValue& node)
{
    if (node.IsNumber())
        return JsonReadNarrowToFloat(node.GetDouble());
    if (node.IsString())
        return ParseFloatText(node.GetString());
    return 0.0f;
}

double JsonReadTransfer::ConvertDouble(const JsonValue& node)
{
    if (node.IsNumber())
        return node.GetDouble();
    if (node.IsString())
        return static_cast<double>(ParseFloatText(node.GetString()));
    return 0.0;
}

bool JsonReadTransfer::ConvertInt64(const JsonValue& node, bool hex, int64_t& value)
{
    if (hex)
    {
        uint64_t bits = 0;
        if (!JsonReadParseHex64(node, bits))
            return false;
        value = static_cast<int64_t>(bits);
        return true;
    }
    // Numbers above the signed maximum are only Uint64 and keep their bits: 18446744073709551615
    // becomes -1. A number written as 1.0 is held as a double, matches neither test and leaves the
    // field unchanged.
    if (node.IsInt64())
        value = node.GetInt64();
    else if (node.IsUint64())
        value = static_cast<int64_t>(node.GetUint64());
    else
        return false;
    return true;
}

bool JsonReadTransfer::ConvertUInt64(const JsonValue& node, bool hex, uint64_t& value)
{
    if (hex)
        return JsonReadParseHex64(node, value);
    // The reverse of the signed case: a negative number fails this test and keeps its bits below,
    // so -1 becomes 18446744073709551615.
    if (node.IsUint64())
        value = node.GetUint64();
    else if (node.IsInt64())
        value = static_cast<uint64_t>(node.GetInt64());
    else
        return false;
    return true;
}

void JsonReadTransfer::ConvertString(const JsonValue& node, core::string& text)
{
    if (node.IsString())
    {
        const char* characters = node.GetString();
        // Measured up to the first NUL, so a string with an escaped NUL inside is cut there.
        text.Assign(characters, std::strlen(characters));
        return;
    }
    // Wide enough for "%f" of the largest double.
    char buffer[512];
    // Null, objects and arrays match none of the branches below and give the empty string.
    buffer[0] = '\0';
    // The integer kinds come before the general number test so that they print without a fraction:
    // 5 gives "5", while 5.0 gives "5.000000".
    if (node.IsBool())
        std::snprintf(buffer, sizeof(buffer), "%s", node.GetBool() ? "true" : "false");
    else if (node.IsInt())
        std::snprintf(buffer, sizeof(buffer), "%i", node.GetInt());
    else if (node.IsUint())
        std::snprintf(buffer, sizeof(buffer), "%u", node.GetUint());
    else if (node.IsInt64())
        std::snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(node.GetInt64()));
    else if (node.IsUint64())
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(node.GetUint64()));
    else if (node.IsNumber())
        std::snprintf(buffer, sizeof(buffer), "%f", node.GetDouble());
    text.Assign(buffer, std::strlen(buffer));
}

// ---- Types whose JSON form is their own ---------------------------------------------

void TransferValue(JsonReadTransfer& transfer, ColorRGBA32& value)
{
    transfer.Transfer(value.r, "r");
    transfer.Transfer(value.g, "g");
    transfer.Transfer(value.b, "b");
    transfer.Transfer(value.a, "a");
}

void TransferValue(JsonReadTransfer& transfer, Gradient& gradient)
{
    transfer.SetVersion(2);
    // Both layouts use the same key names, so only the stored version tells float colours from
    // byte colours.
    if (transfer.GetDataVersion() > 1)
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(gradient.key[i], kGradientKeyNames[i], kMetaFlagMember);
    }
    else
    {
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            ColorRGBA32 packed;
            transfer.Transfer(packed, kGradientKeyNames[i], kMetaFlagMember);
            // A missing key leaves packed without a value from the text, so the gradient's own key
            // must stay. Bytes are scaled to 0..1: 255 gives 1.0 and 51 gives 0.2.
            if (transfer.LastFieldWasRead())
            {
                gradient.key[i] = ColorRGBAf(float(packed.r) / 255.0f, float(packed.g) / 255.0f,
                                             float(packed.b) / 255.0f, float(packed.a) / 255.0f);
            }
        }
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.ctime[i], kGradientColorTimeNames[i], kMetaFlagMember);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        transfer.Transfer(gradient.atime[i], kGradientAlphaTimeNames[i], kMetaFlagMember);
    transfer.Transfer(gradient.m_Mode, "m_Mode", kMetaFlagMember);
    transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys", kMetaFlagMember);
    transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaFlagMember);
    // These come after the counts are transferred, since the text may have just replaced them.
    gradient.EnsureTwoColorKeys();
    gradient.EnsureTwoAlphaKeys();
}

void TransferValue(JsonReadTransfer& transfer, BitField& value)
{
    transfer.SetVersion(2);
    transfer.Transfer(value.m_Bits, "m_Bits", kMetaFlagBitMask | kMetaFlagMember);
    // Stored version 1 with 0x21 becomes 0xffff0021; the same bits under version 2 stay 0x21. The
    // check follows the transfer because it needs the bits just read.
    if (transfer.GetDataVersion() == 1 && (value.m_Bits & (1u << 5)) != 0)
        value.m_Bits |= 0xffff0000u;
}
