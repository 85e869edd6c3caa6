/*
 * Converts between managed values and JSON text with RapidJSON. Writing recurses over the value
 * and picks a JSON form by its exact class; reading lets the parser call JsonBuilder, which
 * attaches each value to the innermost open container. Both directions allow at most kJsonMaxDepth
 * nested containers. They report failure differently: JsonWrite raises ArgumentException, while
 * JsonRead returns false and can fill in an error text.
 */
#include "Platform/corlib/Json.h"

#include <charconv>
#include <cmath>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/core/Utilities/JsonLibrary.h"

namespace corlib
{
namespace
{
using JsonTextWriter = rapidjson::Writer<rapidjson::StringBuffer>;

[[noreturn]] void JsonRefuse(const std::string& message)
{
    Raise<System::ArgumentException>(message.c_str());
    __builtin_unreachable();
}

// Compares the exact class, then copies the boxed value out; out is untouched when the result is
// false. The value must not be null, which JsonWriteValue settles first.
template <typename T>
bool JsonIsBoxed(System::Object* value, T& out)
{
    if (value->GetClass() != ambrel::ClassOf<T>())
        return false;
    out = *static_cast<const T*>(static_cast<ambrel::BoxedValue*>(value)->ValueAddress());
    return true;
}

void JsonWriteString(JsonTextWriter& writer, System::String* text)
{
    // The length is passed along, so a zero character inside the text does not cut it short.
    const std::string utf8 = text->ToUtf8();
    writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

void JsonWriteDouble(JsonTextWriter& writer, double number)
{
    // The writer would refuse such a number only by returning false, and that result is not looked
    // at here, so the check has to come first.
    if (!std::isfinite(number))
        JsonRefuse("JSON has no form for NaN or infinity");
    writer.Double(number);
}

// Tries null, string and the boxed scalars before the containers. Raising partway leaves a
// half-written buffer, which JsonWrite then never returns.
void JsonWriteValue(JsonTextWriter& writer, System::Object* value, size_t depth)
{
    if (value == nullptr)
    {
        writer.Null();
        return;
    }
    bool flag = false;
    int32_t int32 = 0;
    int64_t int64 = 0;
    uint32_t uint32 = 0;
    float single = 0.0f;
    double number = 0.0;
    if (value->GetClass() == ambrel::ClassOf<System::String>())
        JsonWriteString(writer, static_cast<System::String*>(value));
    else if (JsonIsBoxed(value, flag))
        writer.Bool(flag);
    else if (JsonIsBoxed(value, int32))
        writer.Int(int32);
    else if (JsonIsBoxed(value, int64))
        writer.Int64(int64);
    else if (JsonIsBoxed(value, uint32))
        writer.Uint(uint32);
    else if (JsonIsBoxed(value, single))
    {
        if (!std::isfinite(single))
            JsonRefuse("JSON has no form for NaN or infinity");
        // The float's own shortest text, not the digits of its double widening.
        char buffer[32];
        // 0.1f is written as 0.1, where its double widening would give 0.10000000149011612. A
        // whole value such as 3.0f is written as 3, so JsonRead returns it as an int64.
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), single);
        writer.RawValue(buffer, static_cast<size_t>(written.ptr - buffer), rapidjson::kNumberType);
    }
    else if (JsonIsBoxed(value, number))
        JsonWriteDouble(writer, number);
    else
    {
        // Scalars were handled above, so only containers count. The root has depth 0, which lets
        // kJsonMaxDepth containers nest and refuses the next one.
        if (depth >= kJsonMaxDepth)
            JsonRefuse("JSON nesting deeper than " + std::to_string(kJsonMaxDepth));
        if (value->GetClass() == ambrel::ClassOf<JsonObject>())
        {
            writer.StartObject();
            for (auto entry : *static_cast<JsonObject*>(value))
            {
                JsonWriteString(writer, entry.key.Get());
                JsonWriteValue(writer, entry.value.Get(), depth + 1);
            }
            writer.EndObject();
        }
        else if (value->GetClass() == ambrel::ClassOf<JsonArray>())
        {
            writer.StartArray();
            for (Ref<System::Object>& item : *static_cast<JsonArray*>(value))
                JsonWriteValue(writer, item.Get(), depth + 1);
            writer.EndArray();
        }
        else if (value->GetClass() == ambrel::ClassOf<::Array<System::Object>>())
        {
            // An object array is written just like a JsonArray, so reading the text back gives a
            // JsonArray.
            writer.StartArray();
            for (Ref<System::Object>& item : *static_cast<::Array<System::Object>*>(value))
                JsonWriteValue(writer, item.Get(), depth + 1);
            writer.EndArray();
        }
        else
            JsonRefuse(std::string("JSON cannot hold a value of type ") + value->GetClass()->m_Name);
    }
}

// Builds the managed values as the reader reports them; containers wait on a
// stack until they close, so no recursion follows the text's nesting.
class JsonBuilder
{
public:
    // The methods from here to EndArray are the parser's callbacks; returning false from one stops
    // the parse.
    bool Null() { return Put(nullptr); }
    bool Bool(bool value) { return Put(ambrel::BoxValue(ambrel::ClassOf<bool>(), &value)); }
    // Integers of each size are boxed as int64, so an int32 that was written comes back as an
    // int64.
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Int64(value); }
    bool Int64(int64_t value) { return Put(ambrel::BoxValue(ambrel::ClassOf<int64_t>(), &value)); }
    bool Uint64(uint64_t value)
    {
        // Values above INT64_MAX become doubles and may lose their low digits.
        if (value <= static_cast<uint64_t>(INT64_MAX))
            return Int64(static_cast<int64_t>(value));
        return Double(static_cast<double>(value));
    }
    bool Double(double value) { return Put(ambrel::BoxValue(ambrel::ClassOf<double>(), &value)); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool) { return Put(System::String::New(text, length)); }
    bool StartObject() { return Open(New<JsonObject>().Get()); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        // Held until the member's value arrives and Put takes it. One slot is enough despite
        // nesting, because Put uses an object's key before that object is opened.
        m_Key = Ref<System::String>(System::String::New(text, length));
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(New<JsonArray>().Get()); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    // Tells JsonRead that Open stopped the parse, since the parser itself reports only that a
    // callback ended it.
    bool tooDeep = false;
    Ref<System::Object> result;

private:
    bool Open(System::Object* container)
    {
        if (static_cast<size_t>(m_Open->Count()) >= kJsonMaxDepth)
        {
            tooDeep = true;
            return false;
        }
        Ref<System::Object> held(container);
        // Attach the container to its parent before pushing it. In the other order Put would find
        // the new container on top of the stack and add it to itself.
        if (!Put(container))
            return false;
        m_Open->Add(held);
        return true;
    }
    bool Close()
    {
        // The closed container stays reachable through its parent or, for the root, through
        // result.
        m_Open->RemoveAt(m_Open->Count() - 1);
        return true;
    }
    bool Put(System::Object* value)
    {
        Ref<System::Object> held(value);
        // With nothing open, the value is the root of the text, be it a scalar or a container.
        if (m_Open->Count() == 0)
        {
            result = held;
            return true;
        }
        System::Object* container = m_Open->get_Item(m_Open->Count() - 1).Get();
        // Open is called only with a JsonObject or a JsonArray, so whatever is not an array here
        // is an object.
        if (container->GetClass() == ambrel::ClassOf<JsonArray>())
        {
            static_cast<JsonArray*>(container)->Add(held);
            return true;
        }
        // A member's key comes just before its value: containers only open
        // after their key was taken.
        static_cast<JsonObject*>(container)->set_Item(m_Key, held);
        m_Key = nullptr;
        return true;
    }

    // The builder lives on the native stack for one read; the open containers
    // sit in a managed list so the collector sees them.
    Ref<JsonArray> m_Open = New<JsonArray>();
    Ref<System::String> m_Key;
};
} // namespace

// Returns UTF-8 text without added white space. The value may be a bare scalar or null, which
// gives the text null.
std::string JsonWrite(System::Object* value)
{
    rapidjson::StringBuffer buffer;
    JsonTextWriter writer(buffer);
    JsonWriteValue(writer, value, 0);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool JsonRead(std::string_view text, Ref<System::Object>& result, std::string* error)
{
    // Cleared first, so after a failed read the caller holds null and not an earlier value or a
    // partial tree.
    result = nullptr;
    JsonBuilder builder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // This stream wrapper skips a UTF-8 byte order mark at the start of the text.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(stream);
    // The iterative flag keeps the parser from recursing on deep input, and the encoding flag
    // turns malformed UTF-8 into a parse error. Anything but white space after the root value is
    // an error too.
    const rapidjson::ParseResult parsed =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(input, builder);
    if (!parsed)
    {
        if (error != nullptr)
        {
            // Checked first because the parser's own message for a stopped callback would not
            // mention nesting.
            if (builder.tooDeep)
                *error = "JSON nesting deeper than " + std::to_string(kJsonMaxDepth);
            else
                *error = std::string(rapidjson::GetParseError_En(parsed.Code())) + " at offset " +
                         std::to_string(parsed.Offset());
        }
        return false;
    }
    result = builder.result;
    return true;
}
} // namespace corlib
