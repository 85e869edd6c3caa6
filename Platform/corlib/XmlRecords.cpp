/*
 * Turns a script object into an XML record and back by walking the fields of its class at run
 * time. Both directions take their field list from PublicInstanceFields and sort each field into a
 * scalar, a struct of scalars or an array of scalars, tested in that order; a field of another
 * shape cannot be written. Values are reached through raw addresses computed from field offsets,
 * so the type code has to match the memory behind each address. The parse helpers return false on
 * bad text and leave the error message to XmlDeserializeRecord, which raises through
 * XmlRecordFail.
 */
#include "Platform/corlib/XmlRecords.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/TextCodec.h"

namespace corlib
{
namespace
{
[[noreturn]] void XmlRecordFail(const std::string& message)
{
    Raise<System::InvalidOperationException>(message.c_str());
    // Control must not come back from Raise: callers go on to use the values they checked, with no
    // return of their own after a failure.
    __builtin_unreachable();
}

// The value kind of a field or array element: the type code, enums read as
// their underlying integer type.
uint8_t XmlRecordCodeOf(const ambrel::Type* type)
{
    if (type == nullptr)
        return 0;
    // An enum travels as its underlying integer, so an int-based enum holding 2 is written as the
    // number 2 and not by name.
    if (type->klass != nullptr && type->klass->m_IsEnum && type->klass->m_ElementClass != nullptr)
        return type->klass->m_ElementClass->m_ByValueType.code;
    return type->code;
}

// The set of supported kinds. A kind added here also needs a case in XmlRecordElementName,
// XmlRecordScalarText and XmlRecordReadScalar. Strings have none in XmlRecordScalarText because
// XmlRecordWriteValue handles them first.
bool XmlRecordIsScalar(uint8_t code)
{
    switch (code)
    {
    case ambrel::kTypeBoolean:
    case ambrel::kTypeI1:
    case ambrel::kTypeU1:
    case ambrel::kTypeI2:
    case ambrel::kTypeU2:
    case ambrel::kTypeI4:
    case ambrel::kTypeU4:
    case ambrel::kTypeI8:
    case ambrel::kTypeU8:
    case ambrel::kTypeR4:
    case ambrel::kTypeR8:
    case ambrel::kTypeString:
        return true;
    default:
        return false;
    }
}

// These names are for array items only. The reader takes items by position and does not compare
// their names.
const char* XmlRecordElementName(uint8_t code)
{
    switch (code)
    {
    case ambrel::kTypeBoolean:
        return "boolean";
    case ambrel::kTypeI1:
        return "byte";
    case ambrel::kTypeU1:
        return "unsignedByte";
    case ambrel::kTypeI2:
        return "short";
    case ambrel::kTypeU2:
        return "unsignedShort";
    case ambrel::kTypeI4:
        return "int";
    case ambrel::kTypeU4:
        return "unsignedInt";
    case ambrel::kTypeI8:
        return "long";
    case ambrel::kTypeU8:
        return "unsignedLong";
    case ambrel::kTypeR4:
        return "float";
    case ambrel::kTypeR8:
        return "double";
    case ambrel::kTypeString:
        return "string";
    default:
        return "value";
    }
}

// The address must hold a value of exactly the type the code names, since each case reads through
// a cast pointer.
std::string XmlRecordScalarText(uint8_t code, const void* address)
{
    char buffer[64];
    switch (code)
    {
    case ambrel::kTypeBoolean:
        return *static_cast<const uint8_t*>(address) != 0 ? "true" : "false";
    case ambrel::kTypeI1:
        return std::to_string(*static_cast<const int8_t*>(address));
    case ambrel::kTypeU1:
        return std::to_string(*static_cast<const uint8_t*>(address));
    case ambrel::kTypeI2:
        return std::to_string(*static_cast<const int16_t*>(address));
    case ambrel::kTypeU2:
        return std::to_string(*static_cast<const uint16_t*>(address));
    case ambrel::kTypeI4:
        return std::to_string(*static_cast<const int32_t*>(address));
    case ambrel::kTypeU4:
        return std::to_string(*static_cast<const uint32_t*>(address));
    case ambrel::kTypeI8:
        return std::to_string(*static_cast<const int64_t*>(address));
    case ambrel::kTypeU8:
        return std::to_string(*static_cast<const uint64_t*>(address));
    case ambrel::kTypeR4:
    {
        // Nine significant digits bring every float back exactly.
        const float value = *static_cast<const float*>(address);
        // NaN is the one value unequal to itself. It is spelled out because XmlRecordParseReal
        // accepts exactly "NaN", not the form printf gives.
        if (value != value)
            return "NaN";
        std::snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
        return buffer;
    }
    case ambrel::kTypeR8:
    {
        const double value = *static_cast<const double*>(address);
        if (value != value)
            return "NaN";
        // Seventeen digits do for double what nine do for float: 0.1 is written as
        // 0.10000000000000001.
        std::snprintf(buffer, sizeof(buffer), "%.17g", value);
        return buffer;
    }
    default:
        return {};
    }
}

// Accepts one optional sign and surrounding XML white space. The range comes from T, so one body
// serves int8_t up to uint64_t: for int8_t "-128" is accepted and "128" is refused. out is written
// only on success.
template <typename T>
bool XmlRecordParseInteger(const char* text, T& out)
{
    std::u16string wide;
    // Going through unsigned char keeps a byte above 127 from being sign-extended; it is then
    // refused as a non-digit.
    for (const char* p = text; *p != '\0'; ++p)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
    // Whole digits only, within T's range.
    size_t i = 0;
    while (i < wide.size() && (wide[i] == u' ' || wide[i] == u'\t' || wide[i] == u'\n' || wide[i] == u'\r'))
        ++i;
    bool negative = false;
    if (i < wide.size() && (wide[i] == u'-' || wide[i] == u'+'))
        negative = wide[i++] == u'-';
    size_t end = wide.size();
    while (end > i &&
           (wide[end - 1] == u' ' || wide[end - 1] == u'\t' || wide[end - 1] == u'\n' || wide[end - 1] == u'\r'))
        --end;
    // Blank text and a lone sign end here.
    if (i == end)
        return false;
    // A signed 128-bit value covers int64_t and uint64_t alike, so the comparison below is right
    // for each T.
    unsigned __int128 magnitude = 0;
    for (size_t k = i; k < end; ++k)
    {
        if (wide[k] < u'0' || wide[k] > u'9')
            return false;
        magnitude = magnitude * 10 + static_cast<unsigned>(wide[k] - u'0');
        // Tested after each digit, so magnitude is at most 2^64 before a step and 10 * 2^64 + 9
        // after it. It cannot overflow, however long the text is.
        if (magnitude > (static_cast<unsigned __int128>(1) << 64))
            return false;
    }
    const __int128 value = negative ? -static_cast<__int128>(magnitude) : static_cast<__int128>(magnitude);
    // "-0" passes for an unsigned T because the value is 0, while "-1" falls below the minimum.
    if (value < static_cast<__int128>(std::numeric_limits<T>::min()) ||
        value > static_cast<__int128>(std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(value);
    return true;
}

bool XmlRecordParseReal(const char* text, double& out)
{
    if (std::strcmp(text, "NaN") == 0)
    {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (std::strcmp(text, "INF") == 0 || std::strcmp(text, "Infinity") == 0)
    {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (std::strcmp(text, "-INF") == 0 || std::strcmp(text, "-Infinity") == 0)
    {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (*text == '\0')
        return false;
    // strtod alone would also take leading white space, hexadecimal numbers and words such as
    // "nan"; this filter leaves only decimal notation.
    for (const char* p = text; *p != '\0'; ++p)
        if (std::strchr("0123456789+-.eE", *p) == nullptr)
            return false;
    char* end = nullptr;
    out = std::strtod(text, &end);
    // The filter does not look at the order of characters, so strtod must also reach the end:
    // "1.5e" stops at the e and is refused.
    return end != nullptr && *end == '\0';
}

// Stores the element's text into the value at the address; false when it does
// not parse as the code's type. Strings are allocated as script strings.
bool XmlRecordReadScalar(uint8_t code, const char* text, void* address)
{
    switch (code)
    {
    // The match is exact: "True", or a value with spaces around it, is refused.
    case ambrel::kTypeBoolean:
        if (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0)
            *static_cast<uint8_t*>(address) = 1;
        else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0)
            *static_cast<uint8_t*>(address) = 0;
        else
            return false;
        return true;
    case ambrel::kTypeI1:
        return XmlRecordParseInteger(text, *static_cast<int8_t*>(address));
    case ambrel::kTypeU1:
        return XmlRecordParseInteger(text, *static_cast<uint8_t*>(address));
    case ambrel::kTypeI2:
        return XmlRecordParseInteger(text, *static_cast<int16_t*>(address));
    case ambrel::kTypeU2:
        return XmlRecordParseInteger(text, *static_cast<uint16_t*>(address));
    case ambrel::kTypeI4:
        return XmlRecordParseInteger(text, *static_cast<int32_t*>(address));
    case ambrel::kTypeU4:
        return XmlRecordParseInteger(text, *static_cast<uint32_t*>(address));
    case ambrel::kTypeI8:
        return XmlRecordParseInteger(text, *static_cast<int64_t*>(address));
    case ambrel::kTypeU8:
        return XmlRecordParseInteger(text, *static_cast<uint64_t*>(address));
    case ambrel::kTypeR4:
    {
        // Parsed into a local first, so the float in the object changes only when the text is
        // valid.
        double value;
        if (!XmlRecordParseReal(text, value))
            return false;
        *static_cast<float*>(address) = static_cast<float>(value);
        return true;
    }
    case ambrel::kTypeR8:
        return XmlRecordParseReal(text, *static_cast<double*>(address));
    case ambrel::kTypeString:
        *static_cast<System::String**>(address) = System::String::New(text);
        return true;
    default:
        return false;
    }
}

// For a string, address is the slot that holds the reference, and the reference must not be null;
// XmlSerializeRecord skips null strings before calling.
void XmlRecordWriteValue(pugi::xml_node element, uint8_t code, const void* address)
{
    if (code == ambrel::kTypeString)
    {
        const System::String* text = *static_cast<System::String* const*>(address);
        element.text().set(text->ToUtf8().c_str());
        return;
    }
    element.text().set(XmlRecordScalarText(code, address).c_str());
}

// The element code of a one-dimensional array type, or 0 when it is not one
// of scalars.
uint8_t XmlRecordArrayElementCode(const ambrel::Type* type)
{
    if (type == nullptr || type->code != ambrel::kTypeSzArray || type->klass == nullptr ||
        type->klass->m_ElementClass == nullptr)
        return 0;
    // XmlRecordCodeOf resolves enums here too, so an enum array counts as an array of its
    // underlying integers.
    const uint8_t code = XmlRecordCodeOf(&type->klass->m_ElementClass->m_ByValueType);
    return XmlRecordIsScalar(code) ? code : 0;
}
// A value-type field (a vector, a colour) made of scalar public fields: one
// element holding one child element per field. Null when the field is no such
// struct.
const ambrel::Class* XmlRecordStructClass(const ambrel::Type* type)
{
    if (type == nullptr || type->code != ambrel::kTypeValueType || type->klass == nullptr || type->klass->m_IsEnum)
        return nullptr;
    // Nested structs and arrays fail the scalar test. Strings are excluded as well, so the loops
    // over struct parts need no case for a null reference. A struct without public fields passes
    // and becomes an empty element.
    for (const ambrel::Field* inner : PublicInstanceFields(type->klass))
        if (!XmlRecordIsScalar(XmlRecordCodeOf(inner->m_Type)) || XmlRecordCodeOf(inner->m_Type) == ambrel::kTypeString)
            return nullptr;
    return type->klass;
}

// What a node holds besides comments and instructions (blank text is not
// kept by the parser).
struct XmlRecordContent
{
    int elements = 0;
    int texts = 0;
};

XmlRecordContent XmlRecordContentOf(pugi::xml_node node)
{
    XmlRecordContent content;
    // Only direct children count, so text inside a child element is not held against its parent.
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            ++content.elements;
        else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            ++content.texts;
    return content;
}

// A record is read strictly: a value holds one text and no element, and an
// element made of parts (the record, a struct, a list) holds no text. A
// record damaged on the way never loads as one with some values quietly
// left at their defaults.
void XmlRecordExpectValue(pugi::xml_node element, const std::string& name)
{
    const XmlRecordContent content = XmlRecordContentOf(element);
    // child_value gives only the first text, so 12 and 34 with a comment between them would
    // otherwise read as 12. No text at all is allowed: it reads as an empty string, and the
    // numeric and boolean parsers refuse it.
    if (content.elements != 0 || content.texts > 1)
        XmlRecordFail("There is an error in the XML document: the value of " + name + " is not one text.");
}

void XmlRecordExpectParts(pugi::xml_node element, const std::string& name)
{
    // Indentation does not trip this test, because the parser drops text that is only white space.
    if (XmlRecordContentOf(element).texts != 0)
        XmlRecordFail("There is an error in the XML document: " + name + " holds text beside its parts.");
}

// The address of a field of a struct stored unboxed at `address` (field
// offsets are those of the boxed form).
void* XmlRecordStructField(void* address, const ambrel::Field* inner)
{
    // For example, with a 16-byte object header, a part at boxed offset 20 lies 4 bytes into the
    // struct.
    return static_cast<char*>(address) + inner->m_Offset - static_cast<int32_t>(sizeof(System::Object));
}
} // namespace

std::string XmlSerializeRecord(System::Object* object)
{
    if (object == nullptr)
        XmlRecordFail("There was an error generating the XML document: no object.");
    ambrel::Class* klass = object->GetClass();
    // The declaration is written once, as the text's first line, below.
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(klass->m_Name.c_str());
    char* base = reinterpret_cast<char*>(object);
    for (const ambrel::Field* field : PublicInstanceFields(klass))
    {
        const uint8_t code = XmlRecordCodeOf(field->m_Type);
        // Offsets of the object's own fields count from its start, header included, so nothing is
        // subtracted here.
        void* address = base + field->m_Offset;
        if (XmlRecordIsScalar(code))
        {
            // A null string gets no element, while an empty one gets an empty element, so the
            // reader can tell them apart.
            if (code == ambrel::kTypeString && *static_cast<System::String**>(address) == nullptr)
                continue;
            XmlRecordWriteValue(root.append_child(field->m_Name.c_str()), code, address);
            continue;
        }
        if (const ambrel::Class* structClass = XmlRecordStructClass(field->m_Type))
        {
            pugi::xml_node element = root.append_child(field->m_Name.c_str());
            for (const ambrel::Field* inner : PublicInstanceFields(structClass))
                XmlRecordWriteValue(element.append_child(inner->m_Name.c_str()), XmlRecordCodeOf(inner->m_Type),
                                    XmlRecordStructField(address, inner));
            continue;
        }
        const uint8_t elementCode = XmlRecordArrayElementCode(field->m_Type);
        // Decided by the field's type before its value is looked at, so a class with such a field
        // fails even when the field is null.
        if (elementCode == 0)
            XmlRecordFail("There was an error generating the XML document: the field " + field->m_Name + " of " +
                          klass->m_Name + " cannot be serialized.");
        System::Array* array = *static_cast<System::Array**>(address);
        // A null array gets no element; an empty one gets an element without children and reads
        // back with length 0.
        if (array == nullptr)
            continue;
        pugi::xml_node list = root.append_child(field->m_Name.c_str());
        // Items lie back to back, so the element size is the step: with 4-byte items, index 3
        // starts 12 bytes in.
        const uint32_t size = array->GetClass()->m_ElementSize;
        for (uintptr_t i = 0; i < array->Length(); ++i)
        {
            void* item = array->Data() + i * size;
            pugi::xml_node element = list.append_child(XmlRecordElementName(elementCode));
            // The element is already added at this point, so the items after a null keep their
            // index.
            if (elementCode == ambrel::kTypeString && *static_cast<System::String**>(item) == nullptr)
                continue; // a null item stays an empty element
            XmlRecordWriteValue(element, elementCode, item);
        }
    }
    std::ostringstream out;
    // The library's own declaration is switched off because one is put in front below; the
    // encoding here has to agree with the one it names.
    document.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + out.str();
}

System::Object* XmlDeserializeRecord(std::string_view text, ambrel::Class* klass)
{
    if (klass == nullptr)
        XmlRecordFail("There is an error in the XML document: no type.");
    pugi::xml_document document;
    // Read as a fragment, so that text or a second element after the record
    // stays in the document to be refused below (the parser would otherwise
    // drop it unseen).
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.data(), text.size(),
                             pugi::parse_default | pugi::parse_declaration | pugi::parse_fragment, pugi::encoding_utf8);
    if (!parsed)
        XmlRecordFail(std::string("There is an error in the XML document: ") + parsed.description() + " at offset " +
                      std::to_string(parsed.offset) + ".");
    // Fragment parsing also accepts input without any element, so zero elements are refused here
    // as well as two. The declaration counts as neither element nor text.
    const XmlRecordContent top = XmlRecordContentOf(document);
    if (top.elements != 1 || top.texts != 0)
        XmlRecordFail("There is an error in the XML document: it holds " + std::to_string(top.elements) +
                      " elements and " + std::to_string(top.texts) + " texts, not one record.");
    pugi::xml_node root = document.document_element();
    // Checked before anything is allocated, so a record of another class raises without creating
    // an object.
    if (klass->m_Name != root.name())
        XmlRecordFail(std::string("There is an error in the XML document: <") + root.name() +
                      "> was not expected; the record is " + klass->m_Name + ".");
    XmlRecordExpectParts(root, klass->m_Name);
    System::Object* object = ambrel::AllocateObject(klass);
    // Held in a Ref until the return, because the loop allocates strings and arrays while only raw
    // pointers refer to the new object.
    Ref<System::Object> keep(object);
    char* base = reinterpret_cast<char*>(object);
    for (const ambrel::Field* field : PublicInstanceFields(klass))
    {
        // The lookup starts from the class's fields, so elements may come in any order, and a
        // field without an element keeps the value it had after allocation.
        pugi::xml_node element = root.child(field->m_Name.c_str());
        if (!element)
            continue;
        const uint8_t code = XmlRecordCodeOf(field->m_Type);
        void* address = base + field->m_Offset;
        if (XmlRecordIsScalar(code))
        {
            XmlRecordExpectValue(element, field->m_Name);
            // For a string field, an element without text gives an empty string, not null.
            if (!XmlRecordReadScalar(code, element.child_value(), address))
                XmlRecordFail("There is an error in the XML document: the value of " + field->m_Name +
                              " does not parse.");
            continue;
        }
        if (const ambrel::Class* structClass = XmlRecordStructClass(field->m_Type))
        {
            // Parts without an element keep their initial values.
            XmlRecordExpectParts(element, field->m_Name);
            for (const ambrel::Field* inner : PublicInstanceFields(structClass))
            {
                pugi::xml_node part = element.child(inner->m_Name.c_str());
                if (part)
                    XmlRecordExpectValue(part, field->m_Name + "." + inner->m_Name);
                if (part && !XmlRecordReadScalar(XmlRecordCodeOf(inner->m_Type), part.child_value(),
                                                 XmlRecordStructField(address, inner)))
                    XmlRecordFail("There is an error in the XML document: the value of " + field->m_Name + "." +
                                  inner->m_Name + " does not parse.");
            }
            continue;
        }
        const uint8_t elementCode = XmlRecordArrayElementCode(field->m_Type);
        // Reached only when the text has an element for the field; without one the field's type is
        // not examined.
        if (elementCode == 0)
            XmlRecordFail("There is an error in the XML document: the field " + field->m_Name + " of " + klass->m_Name +
                          " cannot be read.");
        // Items are counted first, so the array is exactly as long as the
        // text's own items (never a count taken from the input).
        XmlRecordExpectParts(element, field->m_Name);
        std::vector<pugi::xml_node> items;
        for (pugi::xml_node item : element.children())
            if (item.type() == pugi::node_element)
                items.push_back(item);
        // For an enum array this is the enum's class, so the array gets its declared type, while
        // elementCode stores the items as underlying integers.
        ambrel::Class* elementClass = field->m_Type->klass->m_ElementClass;
        // The array is stored in the object before its items are read, so it already hangs from
        // the held object while item strings are allocated.
        System::Array* array = ambrel::AllocateArray(elementClass, items.size());
        *static_cast<System::Array**>(address) = array;
        const uint32_t size = array->GetClass()->m_ElementSize;
        for (size_t i = 0; i < items.size(); ++i)
        {
            void* item = array->Data() + i * size;
            XmlRecordExpectValue(items[i], "an item of " + field->m_Name);
            // This matches what the writer leaves for a null item. A string field differs: the
            // same empty element there reads as an empty string.
            if (elementCode == ambrel::kTypeString && !items[i].first_child())
                continue; // an empty string element stays null
            if (!XmlRecordReadScalar(elementCode, items[i].child_value(), item))
                XmlRecordFail("There is an error in the XML document: an item of " + field->m_Name +
                              " does not parse.");
        }
    }
    return object;
}
// Lists fields from the topmost base class down to klass, which is also the order of elements in a
// written record. A null klass gives an empty list.
std::vector<const ambrel::Field*> PublicInstanceFields(const ambrel::Class* klass)
{
    std::vector<const ambrel::Class*> chain;
    for (const ambrel::Class* c = klass; c != nullptr; c = c->m_Parent)
        chain.insert(chain.begin(), c);
    std::vector<const ambrel::Field*> fields;
    // The access level is a value of several bits, so it is masked and compared rather than tested
    // as one flag. Static fields and literals are left out because they have no storage inside the
    // object for an offset to reach.
    for (const ambrel::Class* c : chain)
        for (const ambrel::Field* field : c->m_Fields)
            if (!field->IsStatic() && (field->m_Flags & ambrel::kFieldAccessMask) == ambrel::kFieldPublic &&
                (field->m_Flags & ambrel::kFieldLiteral) == 0)
                fields.push_back(field);
    return fields;
}
} // namespace corlib
