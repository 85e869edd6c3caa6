#pragma once
// Whether a script record (a value type or a class) can be copied to native
// memory field by field, as platform invoke and System.Runtime.InteropServices.Marshal
// do. The answer comes from the class reflection alone, so every record gets the
// same rule without code of its own:
//   - primitives, enums and pointers copy as they are; strings marshal as text;
//   - a field of a class type marshals only when that class is laid out
//     sequentially (kTypeAttrSequentialLayout); any other reference field is
//     refused with "Cannot marshal field '<field>' of type '<Type>': Reference
//     type field marshaling is not supported.";
//   - a value-type field is checked the same way; when it cannot marshal, the
//     outer record is refused with the short form "Cannot marshal field
//     '<field>' of type '<Type>'.".
// Fields are read in declaration order, base class first; the first refused
// field names the text. Statics and constants take no part.
#include <string>

namespace ambrel
{
class Class;

// The refusal text for the record class, or the empty text when it marshals.
std::string MarshalRefusal(Class* klass);
} // namespace ambrel
