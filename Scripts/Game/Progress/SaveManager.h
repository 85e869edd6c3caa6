#pragma once
// tovanix.SaveManager: the game's single access point to persistent storage.
// Every value is kept as text in a string preference, and both the key and
// the text pass through the game's character scrambler: one running offset
// starts at the settings' initial offset, is carried through the key and then
// through the value, so a value reads back only under its own key. Characters
// below 32 or above 126 pass unchanged and move nothing; every character
// outside ASCII becomes "?" first. Numbers are written and read in the current
// culture (floats in the general 7-digit form). Beside the scrambled accessors
// there are plain pass-throughs of the same shapes.
//
// Nothing is cached: each get reads the preferences, each set writes them.
// Errors (a stored text that does not parse, a refused write) reach the caller.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
// A component only for ShowPlatformLabel; the storage work is static.
class SaveManager : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::TextMesh> textMesh;
    Ref<System::String> text;

    // Shows text in textMesh on the desktop and editor platforms (codes 7,
    // 2, 17, 0 and 1), never on the device.
    void ShowPlatformLabel();
    // The cloud bridge's pending float, or the default (and an error line)
    // when that read raises.
    static float TryGetCloudFloat(Ref<System::String> key, float defaultValue);

    // Scrambled, typed. A stored text that does not parse raises
    // FormatException (OverflowException past the type's range).
    static int32_t GetInt(Ref<System::String> key, int32_t defaultValue);
    static void SetInt(Ref<System::String> key, int32_t value);
    static float GetFloat(Ref<System::String> key, float defaultValue);
    static void SetFloat(Ref<System::String> key, float value);
    static Ref<System::String> GetString(Ref<System::String> key, Ref<System::String> defaultValue);
    static void SetString(Ref<System::String> key, Ref<System::String> value);
    static bool GetBool(Ref<System::String> key, bool defaultValue);
    static void SetBool(Ref<System::String> key, bool value);
    // True when the scrambled or the plain key exists.
    static bool HasKey(Ref<System::String> key);
    // Removes both forms.
    static void DeleteKey(Ref<System::String> key);
    // True when the scrambled key exists, or, with alsoPlain, the plain one.
    static bool HasStoredKey(Ref<System::String> key, bool alsoPlain);
    static void DeleteStoredKey(Ref<System::String> key, bool alsoPlain);

    // Plain pass-throughs to the player preferences.
    static int32_t GetPlainInt(Ref<System::String> key, int32_t defaultValue);
    static void SetPlainInt(Ref<System::String> key, int32_t value);
    static float GetPlainFloat(Ref<System::String> key, float defaultValue);
    static void SetPlainFloat(Ref<System::String> key, float value);
    static Ref<System::String> GetPlainString(Ref<System::String> key, Ref<System::String> defaultValue);
    static void SetPlainString(Ref<System::String> key, Ref<System::String> value);
    static bool HasPlainKey(Ref<System::String> key);
    // Remove the plain entry only; the scrambled form of the key stays.
    static void DeletePlainKey(Ref<System::String> key);
    static void DeletePlainKeyIfPresent(Ref<System::String> key);

    // Lenient parsers: the default for any text that does not parse.
    static int32_t ParseIntOr(Ref<System::String> text, int32_t defaultValue);
    static float ParseFloatOr(Ref<System::String> text, float defaultValue);

    // The scrambler, with the running offset by reference.
    static Ref<System::String> ScrambleText(Ref<System::String> text, int32_t& offset);
    static Ref<System::String> UnscrambleText(Ref<System::String> text, int32_t& offset);
    static Ref<System::String> ScrambleFresh(Ref<System::String> text);
    static Ref<System::String> UnscrambleFresh(Ref<System::String> text);
    static void UnscramblePair(Ref<System::String>& storedKey, Ref<System::String>& storedValue);
    static void SetValue(Ref<System::String> key, Ref<System::String> value);
    static Ref<System::String> GetValue(Ref<System::String> key, Ref<System::String> defaultValue);
    // The name a key's entry has in the preference file: scrambled, then "_"
    // written "__" and "@" written "_a" (the store would turn "@" into "_" and
    // merge two keys). KeyFromStored gives the key back, or null for a name
    // no key is stored under.
    static Ref<System::String> StoredKey(Ref<System::String> key);
    static Ref<System::String> KeyFromStored(Ref<System::String> storedKey);

    // Conversions between the two forms. Type index 0 text, 1 integer, 2 float;
    // null when the source form is absent.
    static Ref<System::Object> ConvertToPlain(Ref<System::String> key, int32_t typeIndex);
    static Ref<System::Object> ConvertToScrambled(Ref<System::String> key, int32_t typeIndex);
    static Ref<System::Object> ReadPlainString(Ref<System::String> key, Ref<System::String> defaultText);
    static Ref<System::Object> ReadPlainInt(Ref<System::String> key, Ref<System::String> defaultText);
    static Ref<System::Object> ReadPlainFloat(Ref<System::String> key, Ref<System::String> defaultText);
    static Ref<System::Object> WritePlainString(Ref<System::String> key, Ref<System::String> text);
    static Ref<System::Object> WritePlainInt(Ref<System::String> key, Ref<System::String> text);
    static Ref<System::Object> WritePlainFloat(Ref<System::String> key, Ref<System::String> text);

    // Development self-test: whether unscrambling the scrambled text gives it back.
    static bool TestRoundTrip(Ref<System::String> text);
#ifndef NDEBUG
    // Development tool (debug builds only: it logs the user and machine names):
    // logs a newly drawn table pair.
    static void GenerateTables();
#endif

    // C++ conveniences over the same store.
    static int32_t GetInt(const char* key, int32_t defaultValue);
    static void SetInt(const char* key, int32_t value);

    // The game's own reads of its saved numbers: a stored text that does not
    // parse (or lies outside the type's range) logs one error naming the key,
    // the damaged entry is deleted and the default is returned, so one bad
    // value cannot stop every launch. GetInt and GetFloat keep raising.
    static int32_t ReadIntOrReset(Ref<System::String> key, int32_t defaultValue);
    static int32_t ReadIntOrReset(const char* key, int32_t defaultValue);
    static float ReadFloatOrReset(Ref<System::String> key, float defaultValue);
    // The same for a whole record kept by PrefsXml: null (and the entry
    // deleted, one error naming the key) when it does not load.
    static Ref<System::Object> ReadRecordOrReset(Ref<System::String> key, Ref<System::Type> type);
    // The error line and the deletion of a damaged entry, for readers that
    // check a loaded record further themselves.
    static void ResetDamagedEntry(Ref<System::String> key, const std::string& reason);

    // A saved battle is outside data: its counts and numbers are checked
    // against the stage before use. ReadCountOrReset reads a saved count
    // (as ReadIntOrReset) and, outside 0..limit, logs one error naming the
    // key, deletes the entry and answers the count clamped into that range:
    // a count read from a save bounds a loop or an allocation only after it.
    static int32_t ReadCountOrReset(Ref<System::String> key, int32_t limit);
    // A restored number checked against what the stage can give: kept inside
    // [low, high], clamped when finite and outside, fallback when not a
    // number. Each replaced value adds "field value" to damage, so a record
    // logs one line for all its fields (ReportDamagedRecord).
    static float CheckSavedNumber(float value, float low, float high, float fallback, const char* field,
                                  std::string& damage);
    static int32_t CheckSavedNumber(int32_t value, int32_t low, int32_t high, const char* field, std::string& damage);
    // The one error line of a record whose check replaced values or skipped
    // it (as ResetDamagedEntry); nothing when damage is empty. True when logged.
    static bool ReportDamagedRecord(Ref<System::String> key, const std::string& damage);

    static void DescribeClass(ambrel::ClassBuilder<SaveManager>& c);
};

// Whole records kept as XML text in one scrambled string entry each (through
// SaveManager). Storing null writes "", and "" or an absent entry loads null.
// Every character outside ASCII becomes "?" (one per UTF-8 byte).
class PrefsXml : public VeltoEngine::MonoBehaviour
{
public:
    // Raises InvalidOperationException for malformed XML or a record of
    // another type; callers that want null catch it.
    static Ref<System::Object> LoadObject(Ref<System::String> key, Ref<System::Type> type);
    // Raises InvalidOperationException for a record it cannot serialize, and
    // then leaves the stored entry as it was.
    static void StoreObject(Ref<System::String> key, Ref<System::Object> value);

    static int32_t get_StoredNumberA();
    static void set_StoredNumberA(int32_t value);
    static int32_t get_StoredNumberB();
    static void set_StoredNumberB(int32_t value);
    static Ref<System::String> get_StoredText();
    static void set_StoredText(Ref<System::String> value);

    static void DescribeClass(ambrel::ClassBuilder<PrefsXml>& c);
};
} // namespace tovanix
