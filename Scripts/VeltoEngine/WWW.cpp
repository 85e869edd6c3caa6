#include "Scripts/VeltoEngine/WWW.h"

#include <exception>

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

Ref<WWW> WWW::OpenCached(Ref<System::String> url, int32_t version)
{
    return OpenCached(url, version, 0u);
}

Ref<WWW> WWW::OpenCached(Ref<System::String> url, int32_t version, uint32_t crc)
{
    return OpenCached(url, Hash128(0, 0, 0, static_cast<uint32_t>(version)), crc);
}

Ref<WWW> WWW::OpenCached(Ref<System::String> url, Hash128 hash, uint32_t crc)
{
    // No constructor body runs: the cached request is stored by the native.
    Ref<WWW> request = New<WWW>();
    Hash128 copy = hash;
    INTERNAL_CALL_WWW(request, url, &copy, crc);
    return request;
}

void WWW::InitWWW(Ref<System::String> url, Ref<Array<uint8_t>> postData, Ref<Array<System::String>> headers)
{
    static InternalCall<void(WWW*, System::String*, Array<uint8_t>*, Array<System::String>*)> s_Call(
        "VeltoEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])");
    s_Call(this, url.Get(), postData.Get(), headers.Get());
}

void WWW::INTERNAL_CALL_WWW(Ref<WWW> self, Ref<System::String> url, Hash128* hash, uint32_t crc)
{
    static InternalCall<void(WWW*, System::String*, uint64_t*, uint32_t)> s_Call(
        "VeltoEngine.WWW::INTERNAL_CALL_WWW(VeltoEngine.WWW,System.String,VeltoEngine.Hash128&,System.UInt32)");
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
    return Cast<AssetBundle>(Ref<VeltoEngine::Object>(s_Call(this)));
}

void WWW::Dispose()
{
    DestroyWWW(true);
}

void WWW::Finalize()
{
    std::exception_ptr failure;
    try
    {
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
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &WWW::m_Ptr, ambrel::kFieldPrivate)
        .Method<&WWW::get_isDone>("get_isDone")
        .Method<&WWW::get_progress>("get_progress")
        .Method<&WWW::get_error>("get_error")
        .Method<&WWW::get_responseHeadersString>("get_responseHeadersString")
        .Method<&WWW::get_bytes>("get_bytes")
        .Method<&WWW::GetTexture>("GetTexture")
        .Method<&WWW::get_assetBundle>("get_assetBundle")
        .Method<&WWW::Dispose>("Dispose")
        .Finalizer<&WWW::Finalize>();
}

void DescribeWWWClasses(ambrel::ImageBuilder& image)
{
    image.Add<WWW>("VeltoEngine", "WWW");
}
} // namespace VeltoEngine
