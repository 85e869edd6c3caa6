#pragma once
// VeltoEngine.WWWPostForm: a POST body of text parts, URL-encoded
// ("name=value" pairs joined by "&"), with the content-type header that goes
// with it. VeltoEngine.WWWEscaper: the byte escaping those pairs use: a space
// becomes "+", printable ASCII bytes outside the forbidden set stay, every
// other byte becomes "%" and two upper-case hexadecimal digits. Main thread
// only (the form draws its boundary from the engine's shared random state).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/Encoding.h"
#include "Platform/corlib/List.h"

namespace VeltoEngine
{
class WWWPostForm : public System::Object
{
public:
    using ByteList = System::Collections::Generic::List<Array<uint8_t>>;
    using TextList = System::Collections::Generic::List<System::String>;
    using Headers = System::Collections::Generic::Dictionary<System::String, System::String>;

    // The three part lists empty; the 40-character boundary drawn from the
    // engine's random generator (it names no part: this form has no
    // multipart body, but the draws advance the shared random state).
    void Ctor();

    // The value's UTF-8 bytes under the name.
    void AddText(Ref<System::String> name, Ref<System::String> value);
    void AddTextWithEncoding(Ref<System::String> name, Ref<System::String> value, Ref<System::Text::Encoding> encoding);
    // One entry: the URL-encoded content type.
    Ref<Headers> GetHeaders();
    // "name=value" for each part in order, joined by "&", names and values
    // escaped.
    Ref<Array<uint8_t>> GetBody();

    Ref<ByteList> partBodies;
    Ref<TextList> partNames;
    Ref<TextList> partTypes;
    Ref<Array<uint8_t>> boundary;

    static void DescribeClass(ambrel::ClassBuilder<WWWPostForm>& c);
};

class WWWEscaper : public System::Object
{
public:
    struct StaticFields
    {
        Ref<Array<uint8_t>> hexTable;
        uint8_t urlEscapeChar;
        uint8_t urlSpace;
        Ref<Array<uint8_t>> urlForbidden;
    };
    static inline StaticFields s_Statics;

    static void StaticConstructor();

    // { table[b >> 4], table[b & 15] }; a short table raises
    // IndexOutOfRangeException.
    static Ref<Array<uint8_t>> ByteToHex(uint8_t b, Ref<Array<uint8_t>> table);
    static Ref<Array<uint8_t>> EscapeUrl(Ref<Array<uint8_t>> bytes);
    static Ref<Array<uint8_t>> Escape(Ref<Array<uint8_t>> input, uint8_t escape, uint8_t space,
                                      Ref<Array<uint8_t>> forbidden, Ref<Array<uint8_t>> table);
    static bool Contains(Ref<Array<uint8_t>> bytes, uint8_t value);

    static void DescribeClass(ambrel::ClassBuilder<WWWEscaper>& c);
};

void DescribeWWWPostFormClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
