#pragma once
// The JSON forms of the progress layer: a table of texts written as one JSON
// object of string members, and its reading back. Reading is outside input:
// it never raises, bounds nothing beyond the text itself, and says why it
// refused.
#include <string>
#include <utility>
#include <vector>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"

namespace tovanix
{
using TextTable = System::Collections::Generic::Dictionary<System::String, System::String>;
// A remote table: key → value; a value that was not a JSON string is null.
using RemoteTable = System::Collections::Generic::Dictionary<System::String, System::Object>;

// The table's entries in its order, as one JSON object of strings.
std::string JsonFromTextTable(Ref<TextTable> table);

enum class JsonTableResult
{
    Table,     // decoded; non-string member values are null entries
    NotJson,   // the text does not parse
    NotObject, // it parses to another kind of value
};
// Later duplicate members replace earlier ones (the order of first sight stays).
JsonTableResult JsonToRemoteTable(const std::string& text, Ref<RemoteTable>& table, std::string* error);

// Plain pairs for the engine side (numbers in the JSON are kept as their text).
bool JsonToPairs(const std::string& text, std::vector<std::pair<std::string, std::string>>& pairs, std::string* error);
std::string JsonFromPairs(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string JsonQuote(const std::string& text);

// Number texts in the current culture: ints as decimal text, floats in the
// general 7-digit form; the parsers answer whether the whole text parsed.
Ref<System::String> IntText(int32_t value);
Ref<System::String> FloatText(float value);
bool TryParseIntText(Ref<System::String> text, int32_t& value);
bool TryParseFloatText(Ref<System::String> text, float& value);
} // namespace tovanix
