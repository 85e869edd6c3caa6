#pragma once
// The class library's JSON reader and writer, on RapidJSON. The object model
// is the plain one of the game's web service and plug-ins: a JSON object is a
// Dictionary<String, Object> (members in text order; a later duplicate
// replaces the earlier value), an array a List<Object>, a string a String,
// true/false a boxed bool, an integer that fits a boxed int64 and any other
// number a boxed double, null a null reference.
//
// Both directions refuse nesting deeper than kJsonMaxDepth, so neither
// outside text nor a cyclic table can exhaust the stack.
#include <cstddef>
#include <string>
#include <string_view>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"

namespace corlib
{
using JsonObject = System::Collections::Generic::Dictionary<System::String, System::Object>;
using JsonArray = System::Collections::Generic::List<System::Object>;

constexpr size_t kJsonMaxDepth = 64;

// Compact JSON text of a value: null, String, boxed bool, int32, int64,
// uint32, float or double (NaN and infinities are refused), JsonObject,
// JsonArray or an array of objects. Raises ArgumentException for any other
// value or nesting deeper than kJsonMaxDepth.
std::string JsonWrite(System::Object* value);

// Reads one JSON value filling the whole text (whitespace around it allowed).
// False, with the reason in error, for text that is not JSON, holds ill-formed
// UTF-8 or nests too deeply; result is then null.
bool JsonRead(std::string_view text, Ref<System::Object>& result, std::string* error);
} // namespace corlib
