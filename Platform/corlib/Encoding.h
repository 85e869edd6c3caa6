#pragma once
// System.Text.Encoding: the text encodings web responses and forms use,
// UTF-8, ASCII and ISO-8859-1, found by their web names. GetBytes of a null
// text raises ArgumentNullException, GetString of null bytes too; a name no
// encoding answers to raises ArgumentException. Decoding never fails: bytes
// that are no UTF-8 become U+FFFD, ASCII bytes above 127 become "?", and
// encoding turns a character the encoding lacks into "?".
#include <cstddef>
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/Script.h"

namespace System::Text
{
class Encoding : public Object
{
public:
    // The encodings this library has, by the code page that stands for each.
    enum Kind : int32_t
    {
        kUtf8 = 65001,
        kAscii = 20127,
        kLatin1 = 28591,
    };

    static Ref<Encoding> get_UTF8();
    static Ref<Encoding> get_ASCII();
    // By web name or alias, in any letter case: "utf-8" ("utf8"), "us-ascii"
    // ("ascii"), "iso-8859-1" ("latin1").
    static Ref<Encoding> GetEncoding(Ref<String> name);

    Ref<::Array<uint8_t>> GetBytes(Ref<String> text);
    Ref<String> GetString(Ref<::Array<uint8_t>> bytes);
    Ref<String> get_WebName();
    int32_t get_CodePage() const { return _codePage; }

    bool Equals(Ref<Object> other) override;
    int32_t GetHashCode() override { return _codePage; }

    int32_t _codePage = kUtf8;
};
} // namespace System::Text

namespace corlib
{
// A new script byte array holding a copy of the bytes.
Ref<::Array<uint8_t>> NewByteArray(const uint8_t* data, size_t size);
void DescribeEncoding(ambrel::ImageBuilder& image);
} // namespace corlib
