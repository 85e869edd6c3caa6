#pragma once
// VeltoEngine.PlayerPrefs: integers, floats and strings kept under string keys
// between runs. A static facade of internal calls; the setters raise
// PreferencesException when the store refuses a value, and a key read as
// another kind than it holds gives the caller's default.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"

namespace VeltoEngine
{
class PreferencesException : public System::Exception
{
public:
    void Ctor(Ref<System::String> message) { System::Exception::Ctor(message); }

    static void DescribeClass(ambrel::ClassBuilder<PreferencesException>& c);
};

class PlayerPrefs : public System::Object
{
public:
    static void SetInt(Ref<System::String> key, int32_t value);
    static void SetFloat(Ref<System::String> key, float value);
    static void SetString(Ref<System::String> key, Ref<System::String> value);
    static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
    static int32_t GetIntOrZero(Ref<System::String> key) { return GetInt(key, 0); }
    static float GetFloat(Ref<System::String> key, float defaultValue);
    static float GetFloatOrZero(Ref<System::String> key) { return GetFloat(key, 0.0f); }
    static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
    static Ref<System::String> GetStringOrEmpty(Ref<System::String> key);
    static bool HasKey(Ref<System::String> key);
    static void DeleteKey(Ref<System::String> key);
    static void DeleteAll();
    // Between these (they nest) the store's file is not written; the last
    // release writes it once, so a rewrite of many keys leaves the old file
    // or the whole new one. Pair them on every path.
    static void HoldSaves();
    static void ReleaseSaves();
    static bool TrySetInt(Ref<System::String> key, int32_t value);
    static bool TrySetFloat(Ref<System::String> key, float value);
    static bool TrySetSetString(Ref<System::String> key, Ref<System::String> value);

    static void DescribeClass(ambrel::ClassBuilder<PlayerPrefs>& c);
};
} // namespace VeltoEngine
