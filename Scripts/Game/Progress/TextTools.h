#pragma once
// Text utilities of the progress layer. TextTools packs a text for transport
// (UTF-8, bzip2 at block size 9, Base64) and unpacks it (read back as ASCII,
// so every byte above 127 becomes "?"); RequestSigner and TextDigest give the
// SHA-1 of a text as lower-case hexadecimal and sign a text by digesting their
// secret (from the game's settings) followed by the text. The signature is a
// keyed checksum the service recomputes, not an identity of the player.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class TextTools : public System::Object
{
public:
    // "" on failure (the exception is logged).
    static Ref<System::String> Pack(Ref<System::String> text);
    // "" for null or "", and on failure: text that is not Base64, data that is
    // not bzip2, or more than the settings' unpack limit (one log line each).
    static Ref<System::String> Unpack(Ref<System::String> text);
    // The position of the first entry of the font's character table with that
    // character code, -1 when there is none. A null or destroyed font raises
    // NullReferenceException.
    static int32_t FindCharacterIndex(int32_t code, Ref<VeltoEngine::Font> font);
    // The value in the format and the current culture, then the insert text at
    // each position in turn (each on the previous result). Raises
    // ArgumentOutOfRangeException for a position past the current length.
    static Ref<System::String> FormatNumber(int32_t value, Ref<System::String> format, Ref<System::String> insert,
                                            Ref<Array<int32_t>> positions);
    // The text up to its first space (the whole text when it has none).
    static Ref<System::String> FirstWord(Ref<System::String> text);
    // Little-endian UTF-16 without a byte-order mark; "" or null on failure
    // (logged).
    static Ref<System::String> TextFromUtf16(Ref<Array<uint8_t>> bytes);
    static Ref<Array<uint8_t>> Utf16FromText(Ref<System::String> text);

    static void DescribeClass(ambrel::ClassBuilder<TextTools>& c);
};

class RequestSigner : public System::Object
{
public:
    static Ref<System::String> Digest(Ref<System::String> text);
    // Digest(secret + text); a null text counts as "".
    static Ref<System::String> Sign(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<RequestSigner>& c);
};

class TextDigest : public System::Object
{
public:
    static Ref<System::String> Digest(Ref<System::String> text);
    static Ref<System::String> Sign(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<TextDigest>& c);
};
} // namespace tovanix
