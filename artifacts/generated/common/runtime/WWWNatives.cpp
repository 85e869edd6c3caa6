// Natives of VeltoEngine.WWW. A wrapper's field holds one counted reference to
// the engine's web object, from InitWWW or INTERNAL_CALL_WWW until DestroyWWW.
// Every native but those three raises NullReferenceException "WWW class has
// already been disposed." for a null wrapper or an empty field.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstring>

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/platform/web/WWW.h"
#include "Runtime/platform/web/WWWBundles.h"
#include "Runtime/platform/web/WWWCached.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using WWWWrapper = VeltoEngine::WWW;

WWW* WWWNativesGetRef(WWWWrapper* self)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    return static_cast<WWW*>(self->m_Ptr);
}

// Alternating names and values; a trailing name without a value is ignored, a
// later pair replaces an earlier value of the same name, null reads as "".
WWWRequestHeaders WWWNativesHeaders(Array<System::String>* headers)
{
    WWWRequestHeaders map;
    if (headers == nullptr)
        return map;
    for (int32_t i = 0; i + 1 < headers->Count(); i += 2)
    {
        System::String* name = (*headers)[i].Get();
        System::String* value = (*headers)[i + 1].Get();
        map[name != nullptr ? ScriptStringToEngineString(name) : core::string()] =
            value != nullptr ? ScriptStringToEngineString(value) : core::string();
    }
    return map;
}

void WWWInitWWW(WWWWrapper* self, System::String* url, Array<uint8_t>* postData, Array<System::String>* headers)
{
    if (self == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    const core::string address = url != nullptr ? ScriptStringToEngineString(url) : core::string();
    const void* body = postData != nullptr ? postData->begin() : nullptr;
    const size_t length = postData != nullptr ? static_cast<size_t>(postData->Count()) : 0;
    self->m_Ptr = CreateWWW(url != nullptr ? address.c_str() : nullptr, body, length, WWWNativesHeaders(headers), false,
                            Hash128{}, 0);
}

// InitWWW with the request's options: whether redirects are followed, and
// the most answer bytes (0: the default body limit; a negative count reads
// as 0 too).
void WWWInitWWWWithOptions(WWWWrapper* self, System::String* url, Array<uint8_t>* postData,
                           Array<System::String>* headers, int32_t followRedirects, int64_t bodyLimit)
{
    if (self == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    const core::string address = url != nullptr ? ScriptStringToEngineString(url) : core::string();
    const void* body = postData != nullptr ? postData->begin() : nullptr;
    const size_t length = postData != nullptr ? static_cast<size_t>(postData->Count()) : 0;
    WWWRequestOptions options;
    options.followRedirects = ScriptBoolean(followRedirects);
    options.bodyLimit = bodyLimit > 0 ? static_cast<uint64_t>(bodyLimit) : 0;
    self->m_Ptr = CreateWWW(url != nullptr ? address.c_str() : nullptr, body, length, WWWNativesHeaders(headers), false,
                            Hash128{}, 0, options);
}

void WWWInternalCallWWW(WWWWrapper* self, System::String* url, uint64_t* hash, uint32_t crc)
{
    if (self == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    const core::string address = url != nullptr ? ScriptStringToEngineString(url) : core::string();
    Hash128 version;
    version.hash1 = hash[0];
    version.hash2 = hash[1];
    self->m_Ptr = CreateWWWCached(address.c_str(), version, crc);
}

void WWWDestroyWWW(WWWWrapper* self, int32_t cancel)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        return;
    WWW* www = static_cast<WWW*>(self->m_Ptr);
    self->m_Ptr = nullptr;
    if (ScriptBoolean(cancel))
        DestroyWWW(www, true);
    else
        www->Release();
}

int32_t WWWGetIsDone(WWWWrapper* self)
{
    return ScriptBooleanResult(WWWNativesGetRef(self)->IsDone());
}

float WWWGetProgress(WWWWrapper* self)
{
    return WWWNativesGetRef(self)->GetProgress();
}

System::String* WWWGetError(WWWWrapper* self)
{
    const core::string error = WWWNativesGetRef(self)->GetError();
    if (error.empty())
        return nullptr;
    return static_cast<System::String*>(NewScriptString(error.c_str()));
}

System::String* WWWGetResponseHeadersString(WWWWrapper* self)
{
    const core::string text = WWWNativesGetRef(self)->GetResponseHeaders();
    return static_cast<System::String*>(NewScriptString(text.c_str()));
}

// A cached download's bytes belong to the bundle it becomes; handing them out
// as plain data would let a script bypass the version and CRC checks.
bool WWWNativesRefuseCached(WWW* www)
{
    if (www->GetKind() != WWW::kCachedRequest)
        return false;
    EngineLog("WWWCached data can only be accessed using the assetBundle property!", 0, "", 0, kLogModeError, 0);
    return true;
}

Array<uint8_t>* WWWGetBytes(WWWWrapper* self)
{
    WWW* www = WWWNativesGetRef(self);
    if (WWWNativesRefuseCached(www))
        return nullptr;
    if (www->GetError().empty() && !www->EnsureDataAvailable())
        return Array<uint8_t>::New(0);
    const uint8_t* data = www->GetData();
    const size_t size = data != nullptr ? www->GetSize() : 0;
    Array<uint8_t>* bytes = Array<uint8_t>::New(static_cast<int32_t>(size));
    if (size != 0)
        std::memcpy(bytes->begin(), data, size);
    return bytes;
}

// Always a texture, even before the download completes or when the bytes are
// no image: a script that asks early gets the texture's default image, which
// it can show in place of the real one, rather than null.
VeltoEngine::Texture2D* WWWGetTexture(WWWWrapper* self, int32_t markNonReadable)
{
    WWW* www = WWWNativesGetRef(self);
    if (WWWNativesRefuseCached(www))
        return nullptr;
    auto* texture = static_cast<::Texture2D*>(
        Object::Produce(::Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->OnLoaded(4);
    const bool nonReadable = ScriptBoolean(markNonReadable);
    if (!www->EnsureDataAvailable())
    {
        texture->LoadImage(nullptr, 0, 0, nonReadable);
    }
    else
    {
        // The transfer thread may still be finishing its last report; the lock
        // keeps the bytes in place while they decode.
        www->LockPartialData();
        texture->LoadImage(www->GetData(), www->GetData() != nullptr ? www->GetSize() : 0, 0, nonReadable);
        www->UnlockPartialData();
    }
    return WrapperAs<VeltoEngine::Texture2D>(ScriptWrapperOf(texture));
}

VeltoEngine::Object* WWWGetAssetBundle(WWWWrapper* self)
{
    AssetBundle* bundle = AssetBundleFromWWW(WWWNativesGetRef(self));
    return bundle != nullptr ? WrapperAs<VeltoEngine::Object>(ScriptWrapperOf(bundle)) : nullptr;
}
} // namespace

void RegisterWWWNatives()
{
    RegisterEngineNative("VeltoEngine.WWW::InitWWW", "System.String,System.Byte[],System.String[]", &WWWInitWWW);
    RegisterEngineNative("VeltoEngine.WWW::InitWWWWithOptions",
                         "System.String,System.Byte[],System.String[],System.Boolean,System.Int64",
                         &WWWInitWWWWithOptions);
    RegisterEngineNative("VeltoEngine.WWW::INTERNAL_CALL_WWW",
                         "VeltoEngine.WWW,System.String,VeltoEngine.Hash128&,System.UInt32", &WWWInternalCallWWW);
    RegisterEngineNative("VeltoEngine.WWW::DestroyWWW", "System.Boolean", &WWWDestroyWWW);
    RegisterEngineNative("VeltoEngine.WWW::get_isDone", "", &WWWGetIsDone);
    RegisterEngineNative("VeltoEngine.WWW::get_progress", "", &WWWGetProgress);
    RegisterEngineNative("VeltoEngine.WWW::get_error", "", &WWWGetError);
    RegisterEngineNative("VeltoEngine.WWW::get_responseHeadersString", "", &WWWGetResponseHeadersString);
    RegisterEngineNative("VeltoEngine.WWW::get_bytes", "", &WWWGetBytes);
    RegisterEngineNative("VeltoEngine.WWW::GetTexture", "System.Boolean", &WWWGetTexture);
    RegisterEngineNative("VeltoEngine.WWW::get_assetBundle", "", &WWWGetAssetBundle);
}
