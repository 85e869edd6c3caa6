#pragma once
// VeltoEngine.WWW: the script's handle on a web download (a plain request for
// a URL, or a request through the engine's versioned download cache). Its one
// field holds a counted reference to the engine's web object; Dispose and the
// finaliser give it back. A coroutine that yields a WWW resumes once the
// download is done.
//
// Every member but the constructors and DestroyWWW raises
// NullReferenceException "WWW class has already been disposed." once the
// field is empty (in the native). The response's headers and text are read
// once the download is done (VeltoException before); header names are kept
// upper-cased (ASCII letters, in every locale) in a dictionary that ignores
// their case. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/Encoding.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/WWWPostForm.h"

namespace VeltoEngine
{
class WWW : public System::Object
{
public:
    using HeaderDictionary = System::Collections::Generic::Dictionary<System::String, System::String>;

    // The request for the URL starts at once.
    void Ctor(Ref<System::String> url);
    // A POST of the bytes to the URL, starting at once; headers alternate
    // name and value (null: none).
    void Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers);
    // The form's URL-encoded body and content type; a null form raises
    // NullReferenceException.
    void Ctor(Ref<System::String> url, Ref<WWWPostForm> form);
    // A POST of the bytes with the headers of the dictionary (null: none).
    void Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<HeaderDictionary> headers);
    // As the constructor with a header array, with two choices of its own.
    // followRedirects false: the request ends at the first redirect with
    // that answer (its status under "STATUS", its absolute target under
    // "LOCATION") and goes nowhere else, so the caller decides whether to
    // follow. bodyLimit: the most answer bytes (0 or less: the engine's default
    // body limit); a longer answer fails with a clear error instead of being
    // held whole.
    void Ctor(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers,
              bool followRedirects, int64_t bodyLimit);
    // A request through the download cache under the version number (the
    // hash whose words are 0, 0, 0, version) and the CRC.
    static Ref<WWW> OpenCached(Ref<System::String> url, int32_t version);
    static Ref<WWW> OpenCached(Ref<System::String> url, int32_t version, uint32_t crc);
    static Ref<WWW> OpenCached(Ref<System::String> url, Hash128 hash, uint32_t crc);

    bool get_isDone();
    float get_progress();
    // Null while the request has not failed.
    Ref<System::String> get_error();
    // Empty while the download runs; null for a cached request.
    Ref<Array<uint8_t>> get_bytes();
    // The response's header lines as received so far.
    Ref<System::String> get_responseHeadersString();
    // A new texture of the downloaded image: the default image while the
    // download runs or when the bytes decode to none; null for a cached
    // request.
    Ref<Texture2D> GetTexture(bool markNonReadable);
    Ref<Texture2D> GetReadableTexture();
    // Null until the download is complete or when the data holds no bundle.
    Ref<AssetBundle> get_assetBundle();

    // The response's headers: the status line under "STATUS", each other
    // "name: value" line under its upper-cased name, repeated names joined
    // with ", ".
    Ref<HeaderDictionary> GetResponseHeaders();
    // The downloaded bytes decoded with the response's charset (UTF-8 when it
    // names none, or one this library lacks, which is logged).
    Ref<System::String> get_text();
    Ref<System::Text::Encoding> GetTextEncoding();
    // The encoding of URLs and of the escaper's tables: ASCII.
    static Ref<System::Text::Encoding> GetDefaultEncoding();
    // Null text raises ArgumentException.
    static Ref<HeaderDictionary> ParseHeaderText(Ref<System::String> text);
    // Names and values alternating, in the dictionary's order; null for null.
    static Ref<Array<System::String>> FlattenHeaders(Ref<HeaderDictionary> headers);

    // Releases the engine's request, cancelling a running transfer.
    void Dispose();
    void Finalize();

    void* m_Ptr = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<WWW>& c);

private:
    void InitWWW(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers);
    void InitWWWWithOptions(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers,
                            bool followRedirects, int64_t bodyLimit);
    static void INTERNAL_CALL_WWW(Ref<WWW> self, Ref<System::String> url, Hash128* hash, uint32_t crc);
    void DestroyWWW(bool cancel);
};

void DescribeWWWClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
