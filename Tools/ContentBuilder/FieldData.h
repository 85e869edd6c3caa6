#pragma once
// Stored object data driven by a type tree: the content builder fills an
// object's fields from JSON by their serialized names (engine fields such as
// "m_LocalPosition" and script fields alike), and dumps stored data back to
// JSON for comparisons. Both walk the same layout the binary transfers write:
// basic values of the entry's byte size in native order, arrays as an int32
// count followed by the elements, and padding to 4 after every entry flagged
// for alignment, counted from the start of the object's data.
//
// JSON forms: an object for a compound (or an array giving its fields in
// order), an array for a container, a string for a "string", a number or a
// boolean for a basic value, and for a reference ("PPtr<...>") null or a
// string naming another object of the content, which the caller resolves.
// A member the type does not have, a value of the wrong kind or out of range
// and a reference the caller cannot resolve are errors naming the JSON path.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Utilities/JsonLibrary.h"

class TypeTree;

// The stored form of a reference: file 0 is the file being written, n the
// written file's external n - 1.
struct ContentReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
};

// Answers false with a message when the name names nothing.
using ContentReferenceResolver =
    std::function<bool(const std::string& name, ContentReference& out, std::string& error)>;
// The same, told the class the field refers to: the text between "PPtr<" and
// ">" of the field's type ("Material"; a script field's is "$" and its class
// name), so that it can refuse an object of another class.
using ContentTypedReferenceResolver = std::function<bool(const std::string& name, const std::string& targetClass,
                                                         ContentReference& out, std::string& error)>;

// Replaces out with the object's data: the default data (laid out by tree)
// with every member of fields written over it. fields may be null. False with
// error set ("<path>: <what>") when the JSON does not fit the type or the
// default data does not fit the tree; jsonPath prefixes the paths.
bool WriteFieldData(const TypeTree& tree, const dynamic_array<uint8_t>& defaults, const rapidjson::Value* fields,
                    const ContentReferenceResolver& resolve, const std::string& jsonPath, std::vector<uint8_t>& out,
                    std::string& error);
bool WriteFieldData(const TypeTree& tree, const dynamic_array<uint8_t>& defaults, const rapidjson::Value* fields,
                    const ContentTypedReferenceResolver& resolve, const std::string& jsonPath,
                    std::vector<uint8_t>& out, std::string& error);

// The data as compact JSON in the forms above (references as
// {"m_FileID":..,"m_PathID":..}); false when the data does not fit the tree.
bool DumpFieldData(const TypeTree& tree, const uint8_t* data, size_t size, std::string& out);
// The same, as a document: what parsing that text gives. Null when false.
bool DumpFieldData(const TypeTree& tree, const uint8_t* data, size_t size, rapidjson::Document& out);
