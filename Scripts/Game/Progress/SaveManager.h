#pragma once
// tovanix.SaveManager: the game's typed preference store over the engine's
// player preferences. Values keep their kinds: a key read as another kind
// answers the default. (The progress layer adds its scrambling of keys and
// values; until then values are stored as they are.)
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace tovanix
{
class SaveManager : public System::Object
{
public:
    static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
    static void SetInt(Ref<System::String> key, int32_t value);
    static float GetFloat(Ref<System::String> key, float defaultValue);
    static void SetFloat(Ref<System::String> key, float value);
    static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
    static void SetString(Ref<System::String> key, Ref<System::String> value);
    static bool HasKey(Ref<System::String> key);
    static void DeleteKey(Ref<System::String> key);

    // C++ conveniences over the same store.
    static int32_t GetInt(const char* key, int32_t defaultValue);
    static void SetInt(const char* key, int32_t value);

    static void DescribeClass(ambrel::ClassBuilder<SaveManager>& c);
};

// XML records in the preferences. Until the progress layer adds its records,
// nothing is stored: LoadObject answers none, StoreObject raises.
class PrefsXml : public System::Object
{
public:
    static Ref<System::Object> LoadObject(Ref<System::String> key, Ref<System::Type> type);
    static void StoreObject(Ref<System::String> key, Ref<System::Object> value);
    static void DescribeClass(ambrel::ClassBuilder<PrefsXml>& c);
};
} // namespace tovanix
