#include "Scripts/Game/Progress/SaveManager.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
namespace
{
Ref<System::String> SaveManagerText(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}
} // namespace

int32_t SaveManager::GetInt(Ref<System::String> key, int32_t defaultValue)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_Call(key.Get(), defaultValue);
}

void SaveManager::SetInt(Ref<System::String> key, int32_t value)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    s_Call(key.Get(), value);
}

float SaveManager::GetFloat(Ref<System::String> key, float defaultValue)
{
    static InternalCall<float(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
    return s_Call(key.Get(), defaultValue);
}

void SaveManager::SetFloat(Ref<System::String> key, float value)
{
    static InternalCall<int32_t(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
    s_Call(key.Get(), value);
}

Ref<System::String> SaveManager::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
{
    static InternalCall<System::String*(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::GetString(System.String,System.String)");
    return s_Call(key.Get(), defaultValue.Get());
}

void SaveManager::SetString(Ref<System::String> key, Ref<System::String> value)
{
    static InternalCall<int32_t(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    s_Call(key.Get(), value.Get());
}

bool SaveManager::HasKey(Ref<System::String> key)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    return s_Call(key.Get()) != 0;
}

void SaveManager::DeleteKey(Ref<System::String> key)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.PlayerPrefs::DeleteKey(System.String)");
    s_Call(key.Get());
}

int32_t SaveManager::GetInt(const char* key, int32_t defaultValue)
{
    return GetInt(SaveManagerText(key), defaultValue);
}

void SaveManager::SetInt(const char* key, int32_t value)
{
    SetInt(SaveManagerText(key), value);
}

void SaveManager::DescribeClass(ambrel::ClassBuilder<SaveManager>& c)
{
    c.Method<static_cast<int32_t (*)(Ref<System::String>, int32_t)>(&SaveManager::GetInt)>("GetInt")
        .Method<static_cast<void (*)(Ref<System::String>, int32_t)>(&SaveManager::SetInt)>("SetInt")
        .VELTO_METHOD(SaveManager, GetFloat)
        .VELTO_METHOD(SaveManager, SetFloat)
        .VELTO_METHOD(SaveManager, GetString)
        .VELTO_METHOD(SaveManager, SetString)
        .VELTO_METHOD(SaveManager, HasKey)
        .VELTO_METHOD(SaveManager, DeleteKey);
}

Ref<System::Object> PrefsXml::LoadObject(Ref<System::String>, Ref<System::Type>)
{
    return nullptr;
}

void PrefsXml::StoreObject(Ref<System::String>, Ref<System::Object>)
{
    RaiseNotBuiltYet("PrefsXml::StoreObject");
}

void PrefsXml::DescribeClass(ambrel::ClassBuilder<PrefsXml>& c)
{
    c.VELTO_METHOD(PrefsXml, LoadObject).VELTO_METHOD(PrefsXml, StoreObject);
}
} // namespace tovanix
