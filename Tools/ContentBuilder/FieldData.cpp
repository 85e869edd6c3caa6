#include "Tools/ContentBuilder/FieldData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
constexpr uint32_t kContentAlignFlag = 0x4000;

// Reads the stored data; every read past the end fails the walk.
struct FieldDataSource
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    bool Take(void* out, size_t count)
    {
        if (count > size - position)
            return false;
        if (out != nullptr && count != 0)
            std::memcpy(out, data + position, count);
        position += count;
        return true;
    }
    bool Align()
    {
        const size_t aligned = (position + 3) & ~size_t(3);
        if (aligned > size)
            return false;
        position = aligned;
        return true;
    }
};

// The object's data as it is written: values are appended to a buffer that
// grows by doubling and is cut to the written length once, at the end. Most
// values are a few bytes, and growing the vector for each one (a resize that
// zero-fills and checks its capacity per value) cost more than the walk.
class FieldDataSink
{
public:
    FieldDataSink(std::vector<uint8_t>& bytes, size_t expected)
        : m_Bytes(bytes)
    {
        m_Bytes.clear();
        m_Bytes.resize(std::max<size_t>(expected, 64));
    }
    ~FieldDataSink() { m_Bytes.resize(m_Size); }
    FieldDataSink(const FieldDataSink&) = delete;
    FieldDataSink& operator=(const FieldDataSink&) = delete;

    void Put(const void* bytes, size_t count)
    {
        if (count != 0)
            std::memcpy(Grow(count), bytes, count);
    }
    // Zeros up to the next multiple of 4 from the start of the data.
    void Align()
    {
        const size_t padding = (4 - m_Size % 4) % 4;
        if (padding != 0)
            std::memset(Grow(padding), 0, padding);
    }

private:
    uint8_t* Grow(size_t count)
    {
        if (count > m_Bytes.size() - m_Size)
            m_Bytes.resize(std::max(m_Bytes.size() * 2, m_Size + count));
        uint8_t* at = m_Bytes.data() + m_Size;
        m_Size += count;
        return at;
    }

    std::vector<uint8_t>& m_Bytes;
    size_t m_Size = 0;
};

template <typename T>
void Put(FieldDataSink& out, T value)
{
    out.Put(&value, sizeof(T));
}

bool IsUnsignedType(const char* type)
{
    return std::strncmp(type, "UInt", 4) == 0 || std::strncmp(type, "unsigned", 8) == 0;
}

bool IsReferenceType(const char* type)
{
    return std::strncmp(type, "PPtr<", 5) == 0;
}

const char* JsonKindName(const rapidjson::Value& value)
{
    switch (value.GetType())
    {
    case rapidjson::kNullType:
        return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return "a boolean";
    case rapidjson::kObjectType:
        return "an object";
    case rapidjson::kArrayType:
        return "an array";
    case rapidjson::kStringType:
        return "a string";
    case rapidjson::kNumberType:
        return "a number";
    }
    return "a value";
}

// Where the walk is, for its error message: a chain of the callers' parts on
// their stack, spelled out only when the walk fails. A field's path is asked
// for once per value walked, and most of a build's values are array elements,
// so building each one's text up front cost more than the walk itself.
struct FieldPath
{
    enum class Kind
    {
        kRoot,
        kMember,
        kIndex
    };
    const FieldPath* parent = nullptr;
    Kind kind = Kind::kRoot;
    const std::string* root = nullptr;
    const char* name = nullptr;
    size_t index = 0;

    static FieldPath Root(const std::string& text) { return FieldPath{nullptr, Kind::kRoot, &text, nullptr, 0}; }
    FieldPath Member(const char* member) const { return FieldPath{this, Kind::kMember, nullptr, member, 0}; }
    FieldPath Index(size_t at) const { return FieldPath{this, Kind::kIndex, nullptr, nullptr, at}; }

    std::string Text() const
    {
        std::string text = parent != nullptr ? parent->Text() : std::string();
        switch (kind)
        {
        case Kind::kRoot:
            text += *root;
            break;
        case Kind::kMember:
            text += ".";
            text += name;
            break;
        case Kind::kIndex:
            text += "[" + std::to_string(index) + "]";
            break;
        }
        return text;
    }
};

// One walk over an entry: the stored default (source, may be absent: zeros
// and empty arrays), the JSON that overrides it (may be null) and the output
// (may be absent: the default is only skipped).
class FieldDataWalk
{
public:
    FieldDataWalk(const ContentTypedReferenceResolver& resolve, std::string& error)
        : m_Resolve(resolve)
        , m_Error(error)
    {
        m_UnitScale.Parse(R"({"x": 1, "y": 1})");
    }

    bool Walk(const TypeTreeIterator& node, FieldDataSource* in, FieldDataSink* out, const rapidjson::Value* json,
              const FieldPath& path)
    {
        if (!WalkUnaligned(node, in, out, json, path))
            return false;
        if ((node.Entry().m_MetaFlag & kContentAlignFlag) != 0)
        {
            if (in != nullptr && !in->Align())
                return Fail(path, "the stored data ends early");
            if (out != nullptr)
                out->Align();
        }
        return true;
    }

private:
    // What a member of an entry the JSON adds to an array (no stored default)
    // starts at when the JSON leaves it out, where zeros would be wrong: a
    // texture entry's scale is (1, 1), or the texture shrinks to one texel.
    const rapidjson::Value* NewEntryDefault(const char* type, const char* field, const FieldDataSource* in) const
    {
        if (in != nullptr)
            return nullptr;
        if (std::strcmp(type, "VeltoTexEnv") == 0 && std::strcmp(field, "m_Scale") == 0)
            return &m_UnitScale;
        return nullptr;
    }

    bool Fail(const FieldPath& path, const std::string& what)
    {
        m_Error = path.Text() + ": " + what;
        return false;
    }

    bool WrongKind(const FieldPath& path, const char* expected, const rapidjson::Value& value)
    {
        return Fail(path, std::string("expected ") + expected + ", found " + JsonKindName(value));
    }

    bool WalkUnaligned(const TypeTreeIterator& node, FieldDataSource* in, FieldDataSink* out,
                       const rapidjson::Value* json, const FieldPath& path)
    {
        const TypeTreeEntry& entry = node.Entry();
        const TypeTreeIterator first = node.FirstChild();
        if (entry.m_IsArray != 0)
            return WalkArray(node, in, out, json, path);
        // The root is a compound even when the class stores nothing.
        if (first.IsNull() && node.GetIndex() != 0)
            return WalkBasic(node, in, out, json, path);
        const char* type = node.TypeName();
        if (json != nullptr && !first.IsNull() && std::strcmp(type, "string") == 0)
            return WriteString(first, in, out, *json, path);
        // A reference the JSON leaves out is stored as none: a default made in
        // memory holds an instance ID, which means nothing in a file.
        if (IsReferenceType(type) && (json != nullptr || out != nullptr))
            return WriteReference(node, in, out, json != nullptr ? *json : m_Null, path);
        // A container field ("vector", "map", a string given as an array)
        // takes its JSON array directly.
        if (!first.IsNull() && first.NextSibling().IsNull() && first.Entry().m_IsArray != 0)
            return Walk(first, in, out, json, path);
        if (json == nullptr)
        {
            for (TypeTreeIterator child = first; !child.IsNull(); child = child.NextSibling())
                if (!Walk(child, in, out, NewEntryDefault(type, child.FieldName(), in), path.Member(child.FieldName())))
                    return false;
            return true;
        }
        if (json->IsArray())
        {
            rapidjson::SizeType index = 0;
            for (TypeTreeIterator child = first; !child.IsNull(); child = child.NextSibling(), ++index)
            {
                if (index >= json->Size())
                    return Fail(path, "too few values for " + std::string(type));
                if (!Walk(child, in, out, &(*json)[index], path.Index(index)))
                    return false;
            }
            if (index != json->Size())
                return Fail(path, "too many values for " + std::string(type));
            return true;
        }
        if (!json->IsObject())
            return WrongKind(path, (std::string("an object (") + type + ")").c_str(), *json);
        for (auto member = json->MemberBegin(); member != json->MemberEnd(); ++member)
        {
            bool known = false;
            for (TypeTreeIterator child = first; !child.IsNull() && !known; child = child.NextSibling())
                known = std::strcmp(child.FieldName(), member->name.GetString()) == 0;
            if (!known)
                return Fail(path.Member(member->name.GetString()), std::string("unknown field of ") + type);
        }
        for (TypeTreeIterator child = first; !child.IsNull(); child = child.NextSibling())
        {
            const auto member = json->FindMember(child.FieldName());
            const rapidjson::Value* value =
                member != json->MemberEnd() ? &member->value : NewEntryDefault(type, child.FieldName(), in);
            if (!Walk(child, in, out, value, path.Member(child.FieldName())))
                return false;
        }
        return true;
    }

    bool WalkArray(const TypeTreeIterator& node, FieldDataSource* in, FieldDataSink* out, const rapidjson::Value* json,
                   const FieldPath& path)
    {
        const TypeTreeIterator sizeNode = node.FirstChild();
        const TypeTreeIterator element = sizeNode.IsNull() ? TypeTreeIterator() : sizeNode.NextSibling();
        if (element.IsNull())
            return Fail(path, "malformed array type");
        int32_t stored = 0;
        if (in != nullptr && !in->Take(&stored, 4))
            return Fail(path, "the stored data ends early");
        if (stored < 0 || (in != nullptr && static_cast<size_t>(stored) > in->size - in->position))
            return Fail(path, "the stored array is longer than its data");
        if (json != nullptr && !json->IsArray())
            return WrongKind(path, "an array", *json);
        const int32_t count = json != nullptr ? static_cast<int32_t>(json->Size()) : stored;
        if (out != nullptr)
            Put(*out, count);
        const bool plain = CopiesAsBytes(element);
        if (json == nullptr && in != nullptr && stored > 0 && plain)
            return CopyStoredValues(element, *in, out, stored, path);
        const BasicKind kind = plain ? KindOf(element.TypeName(), element.Entry().m_ByteSize) : BasicKind::kOther;
        for (int32_t i = 0; i < std::max(count, stored); ++i)
        {
            FieldDataSource* source = i < stored ? in : nullptr;
            FieldDataSink* target = i < count ? out : nullptr;
            const rapidjson::Value* value = json != nullptr && i < count ? &(*json)[i] : nullptr;
            if (kind != BasicKind::kOther && WalkPlainValue(element, kind, source, target, value))
                continue;
            if (!Walk(element, source, target, value, path.Index(static_cast<size_t>(i))))
                return false;
        }
        return true;
    }

    // How Convert takes a JSON value for a plain element type, worked out once
    // per array instead of by name for every element.
    enum class BasicKind
    {
        kOther,
        kBool,
        kFloat,
        kDouble,
        kByte,
        kUnsigned,
        kSigned
    };

    // The order Convert tests them in: a byte takes what a byte takes, whatever
    // its type's sign.
    static BasicKind KindOf(const char* type, int32_t size)
    {
        if (std::strcmp(type, "bool") == 0)
            return BasicKind::kBool;
        if (std::strcmp(type, "float") == 0 || std::strcmp(type, "double") == 0)
            return size == 4 ? BasicKind::kFloat : BasicKind::kDouble;
        if (size == 1)
            return BasicKind::kByte;
        return IsUnsignedType(type) ? BasicKind::kUnsigned : BasicKind::kSigned;
    }

    // A JSON value as the bytes of a basic value of that kind and size (at
    // most 8); false when it does not convert, which Convert words.
    static bool ConvertValue(BasicKind kind, int32_t size, const rapidjson::Value& json, uint8_t* bytes)
    {
        const int bits = size * 8;
        switch (kind)
        {
        case BasicKind::kOther:
            return false;
        case BasicKind::kBool:
            if (!json.IsBool())
                return false;
            bytes[0] = json.GetBool() ? 1 : 0;
            return true;
        case BasicKind::kFloat:
        {
            if (!json.IsNumber())
                return false;
            const float value = static_cast<float>(json.GetDouble());
            std::memcpy(bytes, &value, 4);
            return true;
        }
        case BasicKind::kDouble:
        {
            if (!json.IsNumber())
                return false;
            const double value = json.GetDouble();
            std::memcpy(bytes, &value, 8);
            return true;
        }
        case BasicKind::kByte:
            // Flags stored in a byte take a boolean too, and a byte takes -128
            // to 255 whatever its sign: byte data (font faces, pixels) is
            // written as unsigned values into "char" arrays.
            if (json.IsBool())
                bytes[0] = json.GetBool() ? 1 : 0;
            else if (json.IsInt64() && json.GetInt64() >= -128 && json.GetInt64() <= 255)
                bytes[0] = static_cast<uint8_t>(json.GetInt64());
            else
                return false;
            return true;
        case BasicKind::kUnsigned:
        {
            if (!json.IsUint64() || (bits < 64 && json.GetUint64() >> bits != 0))
                return false;
            const uint64_t value = json.GetUint64();
            std::memcpy(bytes, &value, static_cast<size_t>(size));
            return true;
        }
        case BasicKind::kSigned:
        {
            if (!json.IsInt64())
                return false;
            const int64_t value = json.GetInt64();
            if (bits < 64 && (value < -(int64_t(1) << (bits - 1)) || value >= (int64_t(1) << (bits - 1))))
                return false;
            std::memcpy(bytes, &value, static_cast<size_t>(size));
            return true;
        }
        }
        return false;
    }

    // One element the way Walk writes it when nothing goes wrong; false,
    // having read and written nothing, for anything else (an error, a
    // missing value), which the full walk then handles and words.
    static bool WalkPlainValue(const TypeTreeIterator& element, BasicKind kind, FieldDataSource* in, FieldDataSink* out,
                               const rapidjson::Value* json)
    {
        const size_t size = static_cast<size_t>(element.Entry().m_ByteSize);
        if (in != nullptr && size > in->size - in->position)
            return false;
        uint8_t bytes[8] = {};
        if (json != nullptr)
        {
            if (!ConvertValue(kind, static_cast<int32_t>(size), *json, bytes))
                return false;
        }
        else if (out != nullptr)
        {
            // The stored value goes out as it is.
            if (in == nullptr)
                return false;
            std::memcpy(bytes, in->data + in->position, size);
        }
        if (in != nullptr)
            in->position += size;
        if (out != nullptr)
            out->Put(bytes, size);
        return true;
    }

    // An element that is a plain value of 1 to 8 bytes, with no padding after
    // it: the stored elements are copied as they are when no JSON is given
    // (most of a build's values: the vertex and index data of its meshes).
    static bool CopiesAsBytes(const TypeTreeIterator& element)
    {
        const TypeTreeEntry& entry = element.Entry();
        return entry.m_IsArray == 0 && element.FirstChild().IsNull() && entry.m_ByteSize >= 1 &&
               entry.m_ByteSize <= 8 && (entry.m_MetaFlag & kContentAlignFlag) == 0;
    }

    // What walking each of the count elements does, in one copy; a short
    // source fails at the first element it cannot hold, as the walk would.
    bool CopyStoredValues(const TypeTreeIterator& element, FieldDataSource& in, FieldDataSink* out, int32_t count,
                          const FieldPath& path)
    {
        const size_t size = static_cast<size_t>(element.Entry().m_ByteSize);
        const size_t available = in.size - in.position;
        if (static_cast<size_t>(count) > available / size)
            return Fail(path.Index(available / size), "the stored data ends early");
        const size_t bytes = static_cast<size_t>(count) * size;
        if (out != nullptr)
            out->Put(in.data + in.position, bytes);
        in.position += bytes;
        return true;
    }

    bool WalkBasic(const TypeTreeIterator& node, FieldDataSource* in, FieldDataSink* out, const rapidjson::Value* json,
                   const FieldPath& path)
    {
        const int32_t size = node.Entry().m_ByteSize;
        if (size < 0 || size > 8)
            return Fail(path, "unsupported stored value of " + std::to_string(size) + " bytes");
        uint8_t bytes[8] = {};
        if (in != nullptr && !in->Take(bytes, static_cast<size_t>(size)))
            return Fail(path, "the stored data ends early");
        if (json != nullptr && !Convert(node.TypeName(), size, *json, bytes, path))
            return false;
        if (out != nullptr)
            out->Put(bytes, static_cast<size_t>(size));
        return true;
    }

    bool Convert(const char* type, int32_t size, const rapidjson::Value& json, uint8_t* bytes, const FieldPath& path)
    {
        const BasicKind kind = KindOf(type, size);
        if (ConvertValue(kind, size, json, bytes))
            return true;
        if (kind == BasicKind::kBool)
            return WrongKind(path, "a boolean", json);
        if (kind == BasicKind::kFloat || kind == BasicKind::kDouble)
            return WrongKind(path, "a number", json);
        if (!json.IsInt64() && !json.IsUint64())
            return WrongKind(path, (std::string("a whole number (") + type + ")").c_str(), json);
        return Fail(path, std::string("value out of range for ") + type);
    }

    bool WriteString(const TypeTreeIterator& arrayNode, FieldDataSource* in, FieldDataSink* out,
                     const rapidjson::Value& json, const FieldPath& path)
    {
        if (!json.IsString())
            return WrongKind(path, "a string", json);
        if (!Walk(arrayNode, in, nullptr, nullptr, path))
            return false;
        if (out != nullptr)
        {
            Put(*out, static_cast<int32_t>(json.GetStringLength()));
            out->Put(json.GetString(), json.GetStringLength());
            if ((arrayNode.Entry().m_MetaFlag & kContentAlignFlag) != 0)
                out->Align();
        }
        return true;
    }

    bool WriteReference(const TypeTreeIterator& node, FieldDataSource* in, FieldDataSink* out,
                        const rapidjson::Value& json, const FieldPath& path)
    {
        ContentReference reference;
        if (json.IsString())
        {
            std::string problem;
            // "PPtr<" ... ">": the class the field refers to.
            std::string target = node.TypeName() + 5;
            if (!target.empty() && target.back() == '>')
                target.pop_back();
            if (!m_Resolve || !m_Resolve(json.GetString(), target, reference, problem))
                return Fail(path, problem.empty() ? "unresolved reference \"" + std::string(json.GetString()) + "\""
                                                  : problem);
        }
        else if (!json.IsNull())
            return WrongKind(path, "a reference (an object name or null)", json);
        // The stored default is skipped, whatever it held.
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            if (!Walk(child, in, nullptr, nullptr, path))
                return false;
        if (out != nullptr)
        {
            Put(*out, reference.fileID);
            Put(*out, reference.pathID);
        }
        return true;
    }

    const ContentTypedReferenceResolver& m_Resolve;
    std::string& m_Error;
    const rapidjson::Value m_Null;
    rapidjson::Document m_UnitScale;
};

using ContentJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The dump's events, for the text writer or straight into a document (what
// the content checks read: a text they would parse again only to get it).
// Arrays and objects end with their element counts, which a document needs;
// texts are copied, as the document outlives the tree and the data.
template <typename THandler>
class DumpEvents
{
public:
    explicit DumpEvents(THandler& handler)
        : m_Handler(handler)
    {
    }
    bool Null() { return m_Handler.Null(); }
    bool Bool(bool value) { return m_Handler.Bool(value); }
    bool Int64(int64_t value) { return m_Handler.Int64(value); }
    bool Uint64(uint64_t value) { return m_Handler.Uint64(value); }
    bool Double(double value) { return m_Handler.Double(value); }
    bool String(const char* text, rapidjson::SizeType length) { return m_Handler.String(text, length, true); }
    bool Key(const char* name)
    {
        return m_Handler.Key(name, static_cast<rapidjson::SizeType>(std::strlen(name)), true);
    }
    bool StartObject() { return m_Handler.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { return m_Handler.EndObject(count); }
    bool StartArray() { return m_Handler.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return m_Handler.EndArray(count); }

private:
    THandler& m_Handler;
};

template <typename TOut>
bool DumpNode(const TypeTreeIterator& node, FieldDataSource& in, TOut& out);

// A float read back as the double of its shortest text, so that it prints
// at the precision it is stored (0.1, not 0.10000000149011612); the text
// reads back as the same float.
double StoredFloatAsDouble(float value)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        const double shortest = std::strtod(text, nullptr);
        if (static_cast<float>(shortest) == value)
            return shortest;
    }
    return static_cast<double>(value);
}

template <typename TOut>
bool DumpBasic(const TypeTreeIterator& node, FieldDataSource& in, TOut& out)
{
    const int32_t size = node.Entry().m_ByteSize;
    if (size < 0 || size > 8)
        return false;
    // A field that stores nothing (a compound without members).
    if (size == 0)
        return out.Null();
    uint8_t bytes[8] = {};
    if (!in.Take(bytes, static_cast<size_t>(size)))
        return false;
    const char* type = node.TypeName();
    if (std::strcmp(type, "bool") == 0)
        return out.Bool(bytes[0] != 0);
    if (std::strcmp(type, "float") == 0 && size == 4)
    {
        float value;
        std::memcpy(&value, bytes, 4);
        // Non-finite values have no JSON form; their bits stand in.
        if (!std::isfinite(value))
        {
            uint32_t bits;
            std::memcpy(&bits, bytes, 4);
            const std::string text = "non-finite:" + std::to_string(bits);
            return out.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
        }
        return out.Double(StoredFloatAsDouble(value));
    }
    if (std::strcmp(type, "double") == 0 && size == 8)
    {
        double value;
        std::memcpy(&value, bytes, 8);
        if (!std::isfinite(value))
            return out.String("non-finite", 10);
        return out.Double(value);
    }
    if (IsUnsignedType(type))
    {
        uint64_t value = 0;
        std::memcpy(&value, bytes, static_cast<size_t>(size));
        return out.Uint64(value);
    }
    int64_t value = 0;
    std::memcpy(&value, bytes, static_cast<size_t>(size));
    if (size < 8)
    {
        const int shift = 64 - size * 8;
        value = static_cast<int64_t>(static_cast<uint64_t>(value) << shift) >> shift;
    }
    return out.Int64(value);
}

template <typename TOut>
bool DumpNode(const TypeTreeIterator& node, FieldDataSource& in, TOut& out)
{
    const TypeTreeEntry& entry = node.Entry();
    const TypeTreeIterator first = node.FirstChild();
    bool ok = true;
    if (entry.m_IsArray != 0)
    {
        const TypeTreeIterator element = first.IsNull() ? TypeTreeIterator() : first.NextSibling();
        int32_t count = 0;
        if (element.IsNull() || !in.Take(&count, 4) || count < 0 || static_cast<size_t>(count) > in.size - in.position)
            return false;
        // A failed value ends the dump at once: a document's end events take
        // the values made so far, so none may follow a failure.
        out.StartArray();
        for (int32_t i = 0; i < count; ++i)
            if (!DumpNode(element, in, out))
                return false;
        out.EndArray(static_cast<rapidjson::SizeType>(count));
    }
    else if (first.IsNull() && node.GetIndex() != 0)
        ok = DumpBasic(node, in, out);
    else if (!first.IsNull() && std::strcmp(node.TypeName(), "string") == 0)
    {
        int32_t count = 0;
        if (!in.Take(&count, 4) || count < 0 || static_cast<size_t>(count) > in.size - in.position)
            return false;
        out.String(reinterpret_cast<const char*>(in.data + in.position), static_cast<rapidjson::SizeType>(count));
        in.position += static_cast<size_t>(count);
        if ((first.Entry().m_MetaFlag & kContentAlignFlag) != 0)
            ok = in.Align();
    }
    else if (!first.IsNull() && first.NextSibling().IsNull() && first.Entry().m_IsArray != 0)
        ok = DumpNode(first, in, out);
    else
    {
        out.StartObject();
        rapidjson::SizeType members = 0;
        for (TypeTreeIterator child = first; !child.IsNull(); child = child.NextSibling(), ++members)
        {
            out.Key(child.FieldName());
            if (!DumpNode(child, in, out))
                return false;
        }
        out.EndObject(members);
    }
    if (ok && (entry.m_MetaFlag & kContentAlignFlag) != 0)
        ok = in.Align();
    return ok;
}
} // namespace

bool WriteFieldData(const TypeTree& tree, const dynamic_array<uint8_t>& defaults, const rapidjson::Value* fields,
                    const ContentReferenceResolver& resolve, const std::string& jsonPath, std::vector<uint8_t>& out,
                    std::string& error)
{
    ContentTypedReferenceResolver typed;
    if (resolve)
        typed = [&resolve](const std::string& name, const std::string&, ContentReference& reference,
                           std::string& problem) { return resolve(name, reference, problem); };
    return WriteFieldData(tree, defaults, fields, typed, jsonPath, out, error);
}

bool WriteFieldData(const TypeTree& tree, const dynamic_array<uint8_t>& defaults, const rapidjson::Value* fields,
                    const ContentTypedReferenceResolver& resolve, const std::string& jsonPath,
                    std::vector<uint8_t>& out, std::string& error)
{
    if (tree.Root().IsNull())
    {
        out.clear();
        error = jsonPath + ": the class has no stored layout";
        return false;
    }
    FieldDataSource in{defaults.data(), defaults.size()};
    // The defaults' length is the written length unless the JSON resizes an array.
    FieldDataSink sink(out, defaults.size());
    FieldDataWalk walk(resolve, error);
    if (!walk.Walk(tree.Root(), &in, &sink, fields, FieldPath::Root(jsonPath)))
        return false;
    if (in.position != in.size)
    {
        error = jsonPath + ": the class's stored data does not match its layout";
        return false;
    }
    return true;
}

bool DumpFieldData(const TypeTree& tree, const uint8_t* data, size_t size, std::string& out)
{
    out.clear();
    if (tree.Root().IsNull())
        return false;
    rapidjson::StringBuffer buffer;
    ContentJsonWriter writer(buffer);
    FieldDataSource in{data, size};
    DumpEvents<ContentJsonWriter> text(writer);
    if (!DumpNode(tree.Root(), in, text) || in.position != in.size)
        return false;
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

bool DumpFieldData(const TypeTree& tree, const uint8_t* data, size_t size, rapidjson::Document& out)
{
    out.SetNull();
    if (tree.Root().IsNull())
        return false;
    FieldDataSource in{data, size};
    bool fits = false;
    auto generate = [&](auto& handler)
    {
        DumpEvents<std::remove_reference_t<decltype(handler)>> events(handler);
        fits = DumpNode(tree.Root(), in, events) && in.position == in.size;
        return fits;
    };
    out.Populate(generate);
    if (!fits)
        out.SetNull();
    return fits;
}
