/*
 * Converts between JSON text, lists of string pairs and managed tables, and between numbers and
 * managed text. Reading goes through one parse helper, which checks the nesting depth before
 * RapidJSON sees the text; writing goes through RapidJSON's writer, which does the escaping.
 * Failures come back as a return value, with a message for callers that pass an error string.
 */
#include "Scripts/Game/Progress/ProgressJson.h"

#include "Platform/corlib/TextCodec.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
// Nesting deeper than this is refused rather than parsed recursively.
constexpr size_t kProgressJsonMaxDepth = 64;

// Counts open brackets without parsing. "[[]]" peaks at 2; 64 open levels pass and the 65th
// returns true. Mismatched brackets are left for the parser to report.
bool ProgressJsonTooDeep(const std::string& text)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so the quote in \" does not end the string and brackets
            // inside strings stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > kProgressJsonMaxDepth)
                return true;
        }
        else if ((c == '}' || c == ']') && depth > 0)
            --depth;
    }
    return false;
}

// The depth check must come first, since the parser recurses once per level and very deep text
// could exhaust the stack. The error pointer may be null.
bool ProgressJsonParse(const std::string& text, rapidjson::Document& document, std::string* error)
{
    if (ProgressJsonTooDeep(text))
    {
        if (error != nullptr)
            *error = "nesting deeper than " + std::to_string(kProgressJsonMaxDepth);
        return false;
    }
    // Parsing stops after the first complete value, so text following it is ignored: {"a":"b"} xyz
    // is accepted. Empty text is a parse error.
    document.Parse<rapidjson::kParseStopWhenDoneFlag>(text.data(), text.size());
    if (document.HasParseError())
    {
        if (error != nullptr)
            *error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " at offset " +
                     std::to_string(document.GetErrorOffset());
        return false;
    }
    return true;
}

// A string gives its bare characters; anything else gives its compact JSON, so 12 becomes "12",
// null becomes "null" and [1, 2] becomes "[1,2]".
std::string ProgressJsonScalarText(const rapidjson::Value& value)
{
    if (value.IsString())
        return std::string(value.GetString(), value.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}
} // namespace

namespace
{
// The view borrows the string's characters, so the caller must keep the string alive while using
// it. Null gives an empty view.
std::u16string_view ProgressChars(const Ref<System::String>& text)
{
    if (text.GetObject() == nullptr)
        return {};
    return std::u16string_view(text->Chars(), static_cast<size_t>(text->Length()));
}

Ref<System::String> ProgressString(const std::u16string& text)
{
    return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
}
} // namespace

Ref<System::String> IntText(int32_t value)
{
    return ProgressString(corlib::FormatInt32(value));
}

Ref<System::String> FloatText(float value)
{
    return ProgressString(corlib::FormatSingle(value));
}

// Parses into a local and writes the caller's value only on success: a value preset to 5 is still
// 5 after "x" or a null text returns false. TryParseFloatText keeps the same rule.
bool TryParseIntText(Ref<System::String> text, int32_t& value)
{
    int32_t parsed = 0;
    if (text.GetObject() == nullptr || corlib::ParseInt32(ProgressChars(text), parsed) != corlib::ParseResult::Ok)
        return false;
    value = parsed;
    return true;
}

bool TryParseFloatText(Ref<System::String> text, float& value)
{
    float parsed = 0;
    if (text.GetObject() == nullptr || corlib::ParseSingle(ProgressChars(text), parsed) != corlib::ParseResult::Ok)
        return false;
    value = parsed;
    return true;
}

std::string JsonQuote(const std::string& text)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

// Keeps the order of the pairs and does not merge repeated keys. Values are written as strings, so
// the pair n, 12 gives {"n":"12"}, and an empty list gives {}.
std::string JsonFromPairs(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& entry : pairs)
    {
        writer.Key(entry.first.data(), static_cast<rapidjson::SizeType>(entry.first.size()));
        writer.String(entry.second.data(), static_cast<rapidjson::SizeType>(entry.second.size()));
    }
    writer.EndObject();
    return buffer.GetString();
}

// A null table gives {}, the same as an empty one.
std::string JsonFromTextTable(Ref<TextTable> table)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (table.GetObject() != nullptr)
        for (auto entry : *table)
            pairs.emplace_back(Utf8(entry.key), Utf8(entry.value));
    return JsonFromPairs(pairs);
}

bool JsonToPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs, std::string* error)
{
    rapidjson::Document document;
    if (!ProgressJsonParse(text, document, error))
        return false;
    if (!document.IsObject())
    {
        if (error != nullptr)
            *error = "the top-level value is not an object";
        return false;
    }
    // Pairs are appended without clearing the list, and a failure above leaves it untouched. A key
    // that occurs twice in the text yields two pairs.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
        pairs.emplace_back(std::string(member->name.GetString(), member->name.GetStringLength()),
                           ProgressJsonScalarText(member->value));
    return true;
}

JsonTableResult JsonToRemoteTable(const std::string& text, Ref<RemoteTable>& table, std::string* error)
{
    rapidjson::Document document;
    if (!ProgressJsonParse(text, document, error))
        return JsonTableResult::NotJson;
    if (!document.IsObject())
    {
        if (error != nullptr)
            *error = "the top-level value is not an object";
        return JsonTableResult::NotObject;
    }
    // Created only once the text is known to be an object, so on either failure the caller's
    // reference stays as it was.
    table = New<RemoteTable>();
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
    {
        Ref<System::String> key = Text(std::string(member->name.GetString(), member->name.GetStringLength()));
        // Stays null unless the member is a string: {"a":"1","b":2} gives a the text "1" and b a
        // null value, so the key is still present. For a repeated key the last value wins.
        Ref<System::Object> value;
        if (member->value.IsString())
            value = Ref<System::Object>(Text(std::string(member->value.GetString(), member->value.GetStringLength())));
        table->set_Item(key, value);
    }
    return JsonTableResult::Table;
}
} // namespace tovanix
