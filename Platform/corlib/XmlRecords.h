#pragma once
// The class library's XML serializer of plain records, on pugixml. A record's
// field table is its class's registered fields: every public instance field,
// base classes first, in declaration order, becomes one element under a root
// element named after the class. Fields may be booleans, integers, floats,
// doubles, strings, enums (as their number), one-dimensional arrays of
// those, and structs of numeric public fields (one element per field, nested);
// a null string or array is left out. Any other field type cannot be
// serialized. Numbers are written in the invariant culture.
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Metadata.h"

namespace corlib
{
// Indented UTF-8 XML text without a byte-order mark. Raises
// InvalidOperationException for a null object or a field it cannot write.
std::string XmlSerializeRecord(System::Object* object);
// A new object of the class read from the text. Raises
// InvalidOperationException for malformed or cut-off XML, a root element of
// another class, text or a second element after it, text beside a record's,
// struct's or list's parts, a value that is not one text, or a value that
// does not parse as its field's type; elements the
// class has no field for are ignored, and fields without an element keep the
// values the object was created with.
System::Object* XmlDeserializeRecord(std::string_view text, ambrel::Class* klass);
// The fields these records hold: public, non-constant instance fields, base
// classes first, each class in declaration order.
std::vector<const ambrel::Field*> PublicInstanceFields(const ambrel::Class* klass);
} // namespace corlib
