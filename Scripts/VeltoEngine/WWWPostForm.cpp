/*
 * Collects named text parts and writes them out as one URL-encoded request body. Adding a part
 * stores its name as text and its value as bytes already encoded; GetBody later walks both lists
 * by index, escapes each side and joins the pairs. The escaping is a general byte routine that
 * takes its marker, space byte, forbidden set and digit table as arguments, and EscapeUrl feeds it
 * the URL settings held in static fields. Those fields are filled by the static constructor, which
 * has to run before the first escape.
 */
#include "Scripts/VeltoEngine/WWWPostForm.h"

#include <cstring>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/VeltoEngine/Random.h"

namespace VeltoEngine
{
namespace
{
// The position of each character is its digit value, as ByteToHex indexes the table by half a
// byte.
constexpr const char* kHexDigits = "0123456789ABCDEF";
// Reserved or unsafe in a URL query: escaped even though printable.
constexpr const char* kUrlForbidden = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
constexpr int32_t kBoundaryLength = 40;

// The ASCII bytes of a fixed text, as the escaper's tables are kept.
Ref<Array<uint8_t>> AsciiBytes(const char* text)
{
    return System::Text::Encoding::get_ASCII()->GetBytes(Ref<System::String>(System::String::New(text)));
}

// A null array adds nothing.
void Append(std::vector<uint8_t>& out, const Ref<Array<uint8_t>>& bytes)
{
    if (bytes.GetObject() != nullptr)
        out.insert(out.end(), bytes->begin(), bytes->begin() + bytes->Length());
}
} // namespace

// ---- WWWPostForm ----

void WWWPostForm::Ctor()
{
    System::Object::Ctor();
    partBodies = New<ByteList>();
    partNames = New<TextList>();
    partTypes = New<TextList>();
    boundary = Array<uint8_t>::New(kBoundaryLength);
    for (int32_t i = 0; i < kBoundaryLength; ++i)
    {
        // The draw is shifted over the gaps between the ASCII ranges: 48 to 57 stay digits, 58 to
        // 83 become "A" to "Z" (65 to 90), and 84 to 109 become "a" to "z" (97 to 122). The second
        // test must see the result of the first: 84 turns into 91 and then 97.
        int32_t r = Random::RangeInt(48, 110);
        if (r >= 58)
            r += 7;
        if (r > 90)
            r += 6;
        (*boundary)[i] = static_cast<uint8_t>(r);
    }
}

void WWWPostForm::AddText(Ref<System::String> name, Ref<System::String> value)
{
    AddTextWithEncoding(name, value, System::Text::Encoding::get_UTF8());
}

void WWWPostForm::AddTextWithEncoding(Ref<System::String> name, Ref<System::String> value,
                                      Ref<System::Text::Encoding> encoding)
{
    if (encoding.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("encoding");
    // GetBody pairs names and bodies by index, so a part has to take the same position in both
    // lists.
    partNames->Add(name);
    partBodies->Add(encoding->GetBytes(value));
    const std::string type = "text/plain; charset=" + encoding->get_WebName()->ToUtf8();
    partTypes->Add(Ref<System::String>(System::String::New(type.c_str())));
}

Ref<WWWPostForm::Headers> WWWPostForm::GetHeaders()
{
    // A new dictionary on each call, so a caller may add headers of its own without changing the
    // form.
    Ref<Headers> headers = New<Headers>();
    headers->set_Item(Ref<System::String>(System::String::New("Content-Type")),
                      Ref<System::String>(System::String::New(kFormContentType)));
    return headers;
}

Ref<Array<uint8_t>> WWWPostForm::GetBody()
{
    std::vector<uint8_t> body;
    body.reserve(1024);
    Ref<System::Text::Encoding> utf8 = System::Text::Encoding::get_UTF8();
    for (int32_t i = 0; i < partNames->Count(); ++i)
    {
        // The separator goes before each part except the first, so none trails; a form without
        // parts gives an empty body.
        if (i > 0)
            body.push_back('&');
        // Names are turned into UTF-8 here, while values keep the bytes of the encoding they were
        // added with. A part named "a b" with the value "1&2" is written as "a+b=1%262".
        Append(body, WWWEscaper::EscapeUrl(utf8->GetBytes(partNames->get_Item(i))));
        body.push_back('=');
        Append(body, WWWEscaper::EscapeUrl(partBodies->get_Item(i)));
    }
    return corlib::NewByteArray(body.data(), body.size());
}

void WWWPostForm::DescribeClass(ambrel::ClassBuilder<WWWPostForm>& c)
{
    using AddTwo = void (WWWPostForm::*)(Ref<System::String>, Ref<System::String>);
    c.Field("partBodies", &WWWPostForm::partBodies, ambrel::kFieldPrivate)
        .Field("partNames", &WWWPostForm::partNames, ambrel::kFieldPrivate)
        .Field("partTypes", &WWWPostForm::partTypes, ambrel::kFieldPrivate)
        .Field("boundary", &WWWPostForm::boundary, ambrel::kFieldPrivate)
        .Constructor<&WWWPostForm::Ctor>()
        .Method<static_cast<AddTwo>(&WWWPostForm::AddText)>("AddText")
        .Method<&WWWPostForm::AddTextWithEncoding>("AddTextWithEncoding")
        .Method<&WWWPostForm::GetHeaders>("GetHeaders")
        .Method<&WWWPostForm::GetBody>("GetBody");
}

// ---- WWWEscaper ----

void WWWEscaper::StaticConstructor()
{
    s_Statics.hexTable = AsciiBytes(kHexDigits);
    s_Statics.urlEscapeChar = '%';
    s_Statics.urlSpace = '+';
    s_Statics.urlForbidden = AsciiBytes(kUrlForbidden);
}

Ref<Array<uint8_t>> WWWEscaper::ByteToHex(uint8_t b, Ref<Array<uint8_t>> table)
{
    if (table.GetObject() == nullptr)
        ambrel::RaiseCorlibException("System", "NullReferenceException", "table");
    // Both indexes lie between 0 and 15, so a table of 16 entries covers each byte: 0x2F gives "2"
    // and then "F".
    Ref<Array<uint8_t>> hex = Array<uint8_t>::New(2);
    (*hex)[0] = (*table)[b >> 4];
    (*hex)[1] = (*table)[b & 15];
    return hex;
}

Ref<Array<uint8_t>> WWWEscaper::EscapeUrl(Ref<Array<uint8_t>> bytes)
{
    StaticFields& statics = Statics<WWWEscaper>();
    return Escape(bytes, statics.urlEscapeChar, statics.urlSpace, statics.urlForbidden, statics.hexTable);
}

Ref<Array<uint8_t>> WWWEscaper::Escape(Ref<Array<uint8_t>> input, uint8_t escape, uint8_t space,
                                       Ref<Array<uint8_t>> forbidden, Ref<Array<uint8_t>> table)
{
    if (input.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("input");
    std::vector<uint8_t> out;
    // A starting size, not a limit: an escaped byte takes three output bytes, so the vector may
    // still grow.
    out.reserve(input->Length() * 2);
    for (uintptr_t i = 0; i < input->Length(); ++i)
    {
        const uint8_t b = input->begin()[i];
        // The space is tested first because it would otherwise pass the printable test below and
        // be copied unchanged.
        if (b == 32)
        {
            out.push_back(space);
        }
        else if (b >= 32 && b <= 126 && !Contains(forbidden, b))
        {
            // The URL set contains both "+" and "%", so a literal plus becomes "%2B" and cannot be
            // mistaken for an escaped space, nor a literal percent sign for the start of an
            // escape.
            out.push_back(b);
        }
        else
        {
            // Works byte by byte, so a character that UTF-8 encodes in several bytes gives several
            // escapes: the bytes C3 A9 become "%C3%A9".
            out.push_back(escape);
            Ref<Array<uint8_t>> hex = ByteToHex(b, table);
            out.push_back((*hex)[0]);
            out.push_back((*hex)[1]);
        }
    }
    return corlib::NewByteArray(out.data(), out.size());
}

bool WWWEscaper::Contains(Ref<Array<uint8_t>> bytes, uint8_t value)
{
    // A null set forbids nothing, so Escape then leaves printable bytes other than the space as
    // they are.
    if (bytes.GetObject() == nullptr)
        return false;
    for (uintptr_t i = 0; i < bytes->Length(); ++i)
        if (bytes->begin()[i] == value)
            return true;
    return false;
}

void WWWEscaper::DescribeClass(ambrel::ClassBuilder<WWWEscaper>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // The runtime knows hexTable under the name "ucHexChars", so a lookup by name must use that
    // one.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("ucHexChars", &s_Statics.hexTable, ambrel::kFieldPrivate)
        .StaticField("urlEscapeChar", &s_Statics.urlEscapeChar, ambrel::kFieldPrivate)
        .StaticField("urlSpace", &s_Statics.urlSpace, ambrel::kFieldPrivate)
        .StaticField("urlForbidden", &s_Statics.urlForbidden, ambrel::kFieldPrivate)
        .StaticConstructor<&WWWEscaper::StaticConstructor>()
        .Method<&WWWEscaper::ByteToHex>("ByteToHex", kStatic)
        .Method<&WWWEscaper::EscapeUrl>("EscapeUrl", kStatic)
        .Method<&WWWEscaper::Escape>("Escape", kStatic)
        .Method<&WWWEscaper::Contains>("Contains", kStatic);
}

void DescribeWWWPostFormClasses(ambrel::ImageBuilder& image)
{
    image.Add<WWWPostForm>("VeltoEngine", "WWWPostForm");
    image.Add<WWWEscaper>("VeltoEngine", "WWWEscaper");
}
} // namespace VeltoEngine
