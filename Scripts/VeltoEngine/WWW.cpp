/*
 * Starts web requests through the engine's internal calls and turns their raw answers into
 * headers, text, textures and bundles. The constructors bring their arguments to one shape, a URL,
 * body bytes and a flat header array, and hand them to a native that works on this object;
 * OpenCached creates the object without a constructor and lets another native fill it. Reading
 * text runs from get_text through GetTextEncoding and GetResponseHeaders to ParseHeaderText, so
 * the header and text getters need a finished download. Dispose and Finalize both end in
 * DestroyWWW.
 */
#include "Scripts/VeltoEngine/WWW.h"

#include <exception>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/VeltoException.h"

namespace VeltoEngine
{
void WWW::Ctor(Ref<System::String> url)
{
    InitWWW(url, nullptr, nullptr);
}

void WWW::Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers)
{
    InitWWW(url, postData, headers);
}

void WWW::Ctor(Ref<System::String> url, Ref<WWWPostForm> form)
{
    // The form is dereferenced twice in the call below, so null has to be refused first.
    if (form.GetObject() == nullptr)
        ambrel::RaiseCorlibException("System", "NullReferenceException", "form");
    InitWWW(url, form->GetBody(), FlattenHeaders(form->GetHeaders()));
}

void WWW::Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<HeaderDictionary> headers)
{
    // A null dictionary flattens to a null array, which InitWWW takes as no headers, just as the
    // URL constructor passes it.
    InitWWW(url, postData, FlattenHeaders(headers));
}

void WWW::Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers,
               bool followRedirects, int64_t bodyLimit)
{
    InitWWWWithOptions(url, postData, headers, followRedirects, bodyLimit);
}

Ref<Array<System::String>> WWW::FlattenHeaders(Ref<HeaderDictionary> headers)
{
    if (headers.GetObject() == nullptr)
        return Ref<Array<System::String>>();
    // Two slots for each entry: two headers give a length of 4, with names at 0 and 2 and values
    // at 1 and 3. A null value still takes its slot as a null string, otherwise each later name
    // and value would swap places.
    Ref<Array<System::String>> flat = Array<System::String>::New(headers->Count() * 2);
    int32_t i = 0;
    for (auto entry : *headers)
    {
        (*flat)[i++] = entry.key->ToString();
        (*flat)[i++] = entry.value.GetObject() != nullptr ? entry.value->ToString() : Ref<System::String>();
    }
    return flat;
}

namespace
{
constexpr const char16_t kStatusPrefix[] = u"HTTP/";
constexpr const char* kStatusKey = "STATUS";
constexpr const char* kContentTypeKey = "CONTENT-TYPE";
constexpr const char* kRepeatedHeaderSeparator = ", ";

// The count is passed along because the callers hand in slices of a longer text, which have no
// terminator at their end.
Ref<System::String> Utf16Text(const char16_t* units, size_t count)
{
    return Ref<System::String>(System::String::NewUtf16(units, static_cast<int32_t>(count)));
}

// Upper case by the ASCII letters only: the same key in every locale and
// culture (a Turkish one would otherwise turn "i" into a dotted capital).
std::u16string UpperInvariant(std::u16string_view text)
{
    std::u16string upper(text);
    for (char16_t& c : upper)
        c = corlib::AsciiUpper(c);
    return upper;
}

bool IsTrimmed(char16_t c, std::u16string_view set)
{
    return set.find(c) != std::u16string_view::npos;
}

// Returns a narrower view of the same characters, without copying, so the text behind it must
// outlive the result. A text made up wholly of characters from the set comes back empty.
std::u16string_view Trim(std::u16string_view text, std::u16string_view set)
{
    while (!text.empty() && IsTrimmed(text.front(), set))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmed(text.back(), set))
        text.remove_suffix(1);
    return text;
}

// Ordinal search ignoring the letter case of ASCII letters.
size_t FindIgnoringCase(std::u16string_view text, std::u16string_view word)
{
    // Upper-casing replaces one unit with one unit, so the position found also holds in the
    // original text. In "text/html; charset=utf-8" the word "charset" is found at 11.
    const std::u16string upperText = UpperInvariant(text);
    const std::u16string upperWord = UpperInvariant(word);
    return upperText.find(upperWord);
}
} // namespace

Ref<WWW::HeaderDictionary> WWW::ParseHeaderText(Ref<System::String> text)
{
    if (text.GetObject() == nullptr)
        ambrel::RaiseCorlibException("System", "ArgumentException", "The header text is null.");
    // The comparer ignores case, so a script may look up "content-type" and find the entry stored
    // as "CONTENT-TYPE".
    Ref<HeaderDictionary> headers = New<HeaderDictionary>(System::StringComparer::get_OrdinalIgnoreCase());
    const std::u16string_view all(text->Chars(), static_cast<size_t>(text->Length()));
    size_t start = 0;
    bool first = true;
    // The bound is inclusive because a text ending in a line break leaves start equal to the size.
    // For "A: 1\n" the second pass starts at 5, sees an empty line, adds nothing and stops. An
    // empty text likewise takes one pass and gives an empty dictionary.
    while (start <= all.size())
    {
        size_t end = all.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = all.size();
        std::u16string_view line = all.substr(start, end - start);
        // Lines may end in CR LF or LF alone; the search above cut at the LF, so a CR can remain
        // here.
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        // Just the first line can be the status line, and it is stored whole, prefix included.
        // substr clamps to the line's length, so a line shorter than five characters compares
        // unequal instead of throwing.
        if (first && line.substr(0, 5) == kStatusPrefix)
        {
            headers->set_Item(Ref<System::String>(System::String::New(kStatusKey)),
                              Utf16Text(line.data(), line.size()));
        }
        else
        {
            // The first colon followed by a space splits the line, so a value may hold that pair
            // itself: "Via: a: b" gives the key "VIA" and the value "a: b". A line without the
            // pair, such as the blank one that ends the headers, adds no entry.
            const size_t separator = line.find(u": ");
            if (separator != std::u16string_view::npos)
            {
                const std::u16string key = UpperInvariant(line.substr(0, separator));
                const std::u16string_view value = line.substr(separator + 2);
                Ref<System::String> keyText = Utf16Text(key.data(), key.size());
                Ref<System::String> previous;
                if (headers->TryGetValue(keyText, previous))
                {
                    // A repeated name extends the earlier value in order of arrival: "Vary: a"
                    // followed by "vary: b" ends as "a, b" under "VARY". The text is built in a
                    // local copy and then replaces the old entry.
                    std::u16string joined(previous->Chars(), static_cast<size_t>(previous->Length()));
                    for (const char* c = kRepeatedHeaderSeparator; *c != '\0'; ++c)
                        joined.push_back(static_cast<char16_t>(*c));
                    joined.append(value);
                    headers->set_Item(keyText, Utf16Text(joined.data(), joined.size()));
                }
                else
                {
                    headers->set_Item(keyText, Utf16Text(value.data(), value.size()));
                }
            }
        }
        first = false;
        // No line break was found, so this was the last line.
        if (end == all.size())
            break;
        start = end + 1;
    }
    return headers;
}

Ref<WWW::HeaderDictionary> WWW::GetResponseHeaders()
{
    // Checked before the header string is read, since the lines received up to now may be
    // incomplete.
    if (!get_isDone())
        Raise<VeltoException>("WWW is not finished downloading yet");
    return ParseHeaderText(get_responseHeadersString());
}

Ref<System::String> WWW::get_text()
{
    if (!get_isDone())
        Raise<VeltoException>("WWW is not ready downloading yet");
    Ref<Array<uint8_t>> bytes = get_bytes();
    // No bytes means a null string, not an empty one, and the headers are not looked at.
    if (bytes.GetObject() == nullptr)
        return Ref<System::String>();
    return GetTextEncoding()->GetString(bytes);
}

Ref<System::Text::Encoding> WWW::GetTextEncoding()
{
    // This raises VeltoException before the download is done, also when a script asks for the
    // encoding directly.
    Ref<HeaderDictionary> headers = GetResponseHeaders();
    Ref<System::String> contentType;
    if (headers->TryGetValue(Ref<System::String>(System::String::New(kContentTypeKey)), contentType) &&
        contentType.GetObject() != nullptr)
    {
        const std::u16string_view value(contentType->Chars(), static_cast<size_t>(contentType->Length()));
        const size_t charset = FindIgnoringCase(value, u"charset");
        // The search for the equals sign starts at the word found, so one belonging to an earlier
        // parameter is passed over: in "a=b; charset=utf-8" it finds the one at 12. Without the
        // word there is no search at all.
        const size_t equals =
            charset != std::u16string_view::npos ? value.find(u'=', charset) : std::u16string_view::npos;
        if (equals != std::u16string_view::npos)
        {
            // Blanks go first, then quotes, then blanks that stood inside the quotes, so " 'utf-8
            // ' " becomes "utf-8". The cut at the semicolon drops a following parameter: "utf-8;
            // x=1" also gives "utf-8". With no semicolon, find returns npos and substr keeps the
            // whole name.
            std::u16string_view name = Trim(value.substr(equals + 1), u" \t\r\n");
            name = Trim(name, u"'\"");
            name = Trim(name, u" \t\r\n");
            name = name.substr(0, name.find(u';'));
            Ref<System::String> nameText = Utf16Text(name.data(), name.size());
            try
            {
                return System::Text::Encoding::GetEncoding(nameText);
            }
            catch (const ambrel::ManagedExceptionThrow& thrown)
            {
                // An ArgumentException means that the name was not accepted, and the method goes
                // on to UTF-8 after logging it. Other exceptions leave unchanged, because a bare
                // throw passes on the one that was caught.
                if (thrown.As<System::ArgumentException>() == nullptr)
                    throw;
                const std::string message = "Unsupported encoding: '" + nameText->ToUtf8() + "'";
                Debug::LogAsMessage(Ref<System::Object>(System::String::New(message.c_str())));
            }
        }
    }
    return System::Text::Encoding::get_UTF8();
}

// Separate from the fallback for response text, which is UTF-8.
Ref<System::Text::Encoding> WWW::GetDefaultEncoding()
{
    return System::Text::Encoding::get_ASCII();
}

Ref<Texture2D> WWW::GetReadableTexture()
{
    // False asks the native not to mark the texture non-readable.
    return GetTexture(false);
}

Ref<WWW> WWW::OpenCached(Ref<System::String> url, int32_t version)
{
    return OpenCached(url, version, 0u);
}

Ref<WWW> WWW::OpenCached(Ref<System::String> url, int32_t version, uint32_t crc)
{
    // Version 3 becomes the hash words 0, 0, 0, 3. The cast keeps the bits of a negative number,
    // so -1 gives 0xFFFFFFFF as the last word.
    return OpenCached(url, Hash128(0, 0, 0, static_cast<uint32_t>(version)), crc);
}

Ref<WWW> WWW::OpenCached(Ref<System::String> url, Hash128 hash, uint32_t crc)
{
    // No constructor body runs: the cached request is stored by the native.
    Ref<WWW> request = New<WWW>();
    // The native receives the address of this local, which stays valid until the call returns.
    Hash128 copy = hash;
    INTERNAL_CALL_WWW(request, url, &copy, crc);
    return request;
}

void WWW::InitWWW(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers)
{
    // The call object is a function-local static: it is built from the signature text on the first
    // call and reused afterwards. The other wrappers below follow the same pattern, and each
    // template signature has to agree with the native's parameters in order and width.
    static InternalCall<void(WWW*, System::String*, Array<uint8_t>*, Array<System::String>*)> s_Call(
        "VeltoEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])");
    s_Call(this, url.Get(), postData.Get(), headers.Get());
}

void WWW::InitWWWWithOptions(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers,
                             bool followRedirects, int64_t bodyLimit)
{
    static InternalCall<void(WWW*, System::String*, Array<uint8_t>*, Array<System::String>*, int32_t, int64_t)> s_Call(
        "VeltoEngine.WWW::InitWWWWithOptions(System.String,System.Byte[],System.String[],System.Boolean,System.Int64)");
    // Booleans cross to the natives as 32-bit integers, 1 or 0, here and in the other wrappers.
    s_Call(this, url.Get(), postData.Get(), headers.Get(), followRedirects ? 1 : 0, bodyLimit);
}

void WWW::INTERNAL_CALL_WWW(Ref<WWW> self, Ref<System::String> url, Hash128* hash, uint32_t crc)
{
    static InternalCall<void(WWW*, System::String*, uint64_t*, uint32_t)> s_Call(
        "VeltoEngine.WWW::INTERNAL_CALL_WWW(VeltoEngine.WWW,System.String,VeltoEngine.Hash128&,System.UInt32)");
    // The hash is passed as a pointer to 64-bit words, so this call depends on the memory layout
    // of Hash128.
    s_Call(self.Get(), url.Get(), reinterpret_cast<uint64_t*>(hash), crc);
}

void WWW::DestroyWWW(bool cancel)
{
    static InternalCall<void(WWW*, int32_t)> s_Call("VeltoEngine.WWW::DestroyWWW(System.Boolean)");
    s_Call(this, cancel ? 1 : 0);
}

bool WWW::get_isDone()
{
    static InternalCall<int32_t(WWW*)> s_Call("VeltoEngine.WWW::get_isDone()");
    return s_Call(this) != 0;
}

float WWW::get_progress()
{
    static InternalCall<float(WWW*)> s_Call("VeltoEngine.WWW::get_progress()");
    return s_Call(this);
}

Ref<System::String> WWW::get_error()
{
    static InternalCall<System::String*(WWW*)> s_Call("VeltoEngine.WWW::get_error()");
    return s_Call(this);
}

Ref<Array<uint8_t>> WWW::get_bytes()
{
    static InternalCall<Array<uint8_t>*(WWW*)> s_Call("VeltoEngine.WWW::get_bytes()");
    return s_Call(this);
}

Ref<System::String> WWW::get_responseHeadersString()
{
    static InternalCall<System::String*(WWW*)> s_Call("VeltoEngine.WWW::get_responseHeadersString()");
    return s_Call(this);
}

Ref<Texture2D> WWW::GetTexture(bool markNonReadable)
{
    static InternalCall<Texture2D*(WWW*, int32_t)> s_Call("VeltoEngine.WWW::GetTexture(System.Boolean)");
    return s_Call(this, markNonReadable ? 1 : 0);
}

Ref<AssetBundle> WWW::get_assetBundle()
{
    static InternalCall<VeltoEngine::Object*(WWW*)> s_Call("VeltoEngine.WWW::get_assetBundle()");
    // The native hands back the engine's base object type, which is narrowed to AssetBundle here.
    return Cast<AssetBundle>(Ref<VeltoEngine::Object>(s_Call(this)));
}

void WWW::Dispose()
{
    DestroyWWW(true);
}

void WWW::Finalize()
{
    // Holds an exception from the release until the handler has ended, so that it can be thrown
    // again at the close of the method.
    std::exception_ptr failure;
    try
    {
        // Passes false where Dispose passes true: the finaliser does not ask for a running
        // transfer to be cancelled.
        DestroyWWW(false);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // The base finaliser does nothing; the release's exception goes on after it.
    if (failure)
        std::rethrow_exception(failure);
}

void WWW::DescribeClass(ambrel::ClassBuilder<WWW>& c)
{
    using CtorWithUrl = void (WWW::*)(Ref<System::String>);
    using OpenCachedVersion = Ref<WWW> (*)(Ref<System::String>, int32_t);
    // Scripts see one of the five constructors and one of the three OpenCached overloads; the
    // others are not registered here and serve C++ callers. m_Ptr is public in C++ but is
    // described to the runtime as private.
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &WWW::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<static_cast<CtorWithUrl>(&WWW::Ctor)>()
        .Method<static_cast<OpenCachedVersion>(&WWW::OpenCached)>("OpenCached",
                                                                  ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&WWW::get_isDone>("get_isDone")
        .Method<&WWW::get_progress>("get_progress")
        .Method<&WWW::get_error>("get_error")
        .Method<&WWW::get_responseHeadersString>("get_responseHeadersString")
        .Method<&WWW::get_bytes>("get_bytes")
        .Method<&WWW::GetTexture>("GetTexture")
        .Method<&WWW::GetReadableTexture>("GetReadableTexture")
        .Method<&WWW::get_assetBundle>("get_assetBundle")
        .Method<&WWW::GetResponseHeaders>("GetResponseHeaders")
        .Method<&WWW::get_text>("get_text")
        .Method<&WWW::GetTextEncoding>("GetTextEncoding")
        .Method<&WWW::GetDefaultEncoding>("GetDefaultEncoding", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&WWW::ParseHeaderText>("ParseHeaderText", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&WWW::FlattenHeaders>("FlattenHeaders", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&WWW::Dispose>("Dispose")
        .Finalizer<&WWW::Finalize>();
}

// Adds WWW first and then the form and escaper classes, so one call registers the whole group in
// that order.
void DescribeWWWClasses(ambrel::ImageBuilder& image)
{
    image.Add<WWW>("VeltoEngine", "WWW");
    DescribeWWWPostFormClasses(image);
}
} // namespace VeltoEngine
