/*
 * Passes preference reads and writes to the engine's store and keeps no values on the C++ side.
 * Each native is reached through a function-local static InternalCall, built on first use from a
 * string that names the native and its parameter types. Writes come in two layers: the TrySet
 * calls report a refusal as false, and the Set calls run them and turn that false into a
 * PreferencesException. The getters skip this check and hand the native a default instead.
 */
#include "Scripts/VeltoEngine/PlayerPrefs.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
namespace
{
constexpr const char* kPlayerPrefsRefusedText = "Could not store preference value";

// The one place where a refused write becomes an exception. The text is the same for integers,
// floats and strings and does not carry the key, so a caller that must know which write failed
// uses the TrySet calls or catches around a single Set.
void PlayerPrefsRequireStored(bool stored)
{
    if (!stored)
        Raise<PreferencesException>(kPlayerPrefsRefusedText);
}
} // namespace

void PreferencesException::DescribeClass(ambrel::ClassBuilder<PreferencesException>& c)
{
    c.Parent<System::Exception>().Constructor<&PreferencesException::Ctor>();
}

bool PlayerPrefs::TrySetInt(Ref<System::String> key, int32_t value)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    // The native answers with a 32-bit integer; 0 means refused and any other value counts as
    // stored.
    return s_Call(key.Get(), value) != 0;
}

bool PlayerPrefs::TrySetFloat(Ref<System::String> key, float value)
{
    static InternalCall<int32_t(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
    return s_Call(key.Get(), value) != 0;
}

bool PlayerPrefs::TrySetSetString(Ref<System::String> key, Ref<System::String> value)
{
    static InternalCall<int32_t(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    return s_Call(key.Get(), value.Get()) != 0;
}

void PlayerPrefs::SetInt(Ref<System::String> key, int32_t value)
{
    PlayerPrefsRequireStored(TrySetInt(key, value));
}

void PlayerPrefs::SetFloat(Ref<System::String> key, float value)
{
    PlayerPrefsRequireStored(TrySetFloat(key, value));
}

void PlayerPrefs::SetString(Ref<System::String> key, Ref<System::String> value)
{
    PlayerPrefsRequireStored(TrySetSetString(key, value));
}

int32_t PlayerPrefs::GetInt(Ref<System::String> key, int32_t defaultValue)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_Call(key.Get(), defaultValue);
}

float PlayerPrefs::GetFloat(Ref<System::String> key, float defaultValue)
{
    static InternalCall<float(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
    return s_Call(key.Get(), defaultValue);
}

Ref<System::String> PlayerPrefs::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
{
    static InternalCall<System::String*(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::GetString(System.String,System.String)");
    return s_Call(key.Get(), defaultValue.Get());
}

Ref<System::String> PlayerPrefs::GetStringOrEmpty(Ref<System::String> key)
{
    // The default string is built before the lookup, on every call, whether or not the key exists.
    return GetString(key, System::String::New(""));
}

bool PlayerPrefs::HasKey(Ref<System::String> key)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    return s_Call(key.Get()) != 0;
}

void PlayerPrefs::DeleteKey(Ref<System::String> key)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.PlayerPrefs::DeleteKey(System.String)");
    s_Call(key.Get());
}

void PlayerPrefs::DeleteAll()
{
    static InternalCall<void()> s_Call("VeltoEngine.PlayerPrefs::DeleteAll()");
    s_Call();
}

void PlayerPrefs::HoldSaves()
{
    static InternalCall<void()> s_Call("VeltoEngine.PlayerPrefs::HoldSaves()");
    s_Call();
}

void PlayerPrefs::ReleaseSaves()
{
    static InternalCall<void()> s_Call("VeltoEngine.PlayerPrefs::ReleaseSaves()");
    s_Call();
}

void PlayerPrefs::DescribeClass(ambrel::ClassBuilder<PlayerPrefs>& c)
{
    // Only these three methods are registered by name; the other members are reached as C++ calls.
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&PlayerPrefs::SetInt>("SetInt")
        .Method<&PlayerPrefs::GetInt>("GetInt")
        .Method<&PlayerPrefs::HasKey>("HasKey");
}
} // namespace VeltoEngine
