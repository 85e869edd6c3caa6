#include "Scripts/Game/Progress/SaveManager.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/TextCodec.h"
#include "Platform/corlib/XmlRecords.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/ProgressSettings.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Random.h"

namespace tovanix
{
namespace
{
Ref<System::String> SaveManagerText(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}

std::u16string_view SaveManagerChars(const Ref<System::String>& text)
{
    if (text.GetObject() == nullptr)
        return {};
    return std::u16string_view(text->Chars(), static_cast<size_t>(text->Length()));
}

Ref<System::String> SaveManagerString(std::u16string_view text)
{
    return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
}

// The offset after a scrambled value t was added to it: s - 32, brought back
// into 1..95.
int32_t SaveManagerNextOffset(int32_t sum)
{
    int32_t next = sum - 32;
    while (next > 95)
        next -= 95;
    return next;
}

std::string SaveManagerScramble(std::u16string_view text, int32_t& offset)
{
    const auto& table = ProgressSettings::Current().scrambleTable;
    std::string bytes = corlib::AsciiFromUtf16(text);
    for (char& byte : bytes)
    {
        const int32_t c = static_cast<unsigned char>(byte);
        if (c < 32 || c > 126)
            continue;
        const int32_t sum = offset + table[c];
        byte = static_cast<char>(sum < 127 ? sum : sum - 95);
        offset = SaveManagerNextOffset(sum);
    }
    return bytes;
}

std::string SaveManagerUnscramble(std::u16string_view text, int32_t& offset)
{
    const auto& inverse = ProgressSettings::UnscrambleTable();
    std::string bytes = corlib::AsciiFromUtf16(text);
    for (char& byte : bytes)
    {
        const int32_t a = static_cast<unsigned char>(byte);
        if (a < 32 || a > 126)
            continue;
        int32_t i = a - offset;
        if (i < 32)
            i += 95;
        byte = static_cast<char>(inverse[i]);
        offset = SaveManagerNextOffset(offset + i);
    }
    return bytes;
}

Ref<System::String> SaveManagerAscii(const std::string& bytes)
{
    return SaveManagerString(corlib::AsciiToUtf16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// The preference store writes every "@" of a key as "_", so two scrambled keys
// that differ only there would share one entry (and overwrite, misread and
// delete each other). Escaping "_" as "__" and "@" as "_a" leaves the store no
// "@" to change and keeps distinct keys distinct.
std::string SaveManagerEscapeKey(const std::string& scrambled)
{
    std::string escaped;
    escaped.reserve(scrambled.size() + 4);
    for (const char c : scrambled)
    {
        if (c == '_')
            escaped += "__";
        else if (c == '@')
            escaped += "_a";
        else
            escaped += c;
    }
    return escaped;
}

// The scrambled key back from its escaped form; false for a text no key escapes to.
bool SaveManagerUnescapeKey(const std::string& escaped, std::string& scrambled)
{
    scrambled.clear();
    for (size_t i = 0; i < escaped.size(); ++i)
    {
        if (escaped[i] != '_')
        {
            scrambled += escaped[i];
            continue;
        }
        if (i + 1 >= escaped.size())
            return false;
        const char next = escaped[++i];
        if (next == '_')
            scrambled += '_';
        else if (next == 'a')
            scrambled += '@';
        else
            return false;
    }
    return true;
}

// The stored key and the offset the value goes on with.
struct SaveManagerKeyForms
{
    Ref<System::String> stored;
    // The unescaped form earlier versions stored, or null when it is the same text.
    Ref<System::String> legacy;
    int32_t offset = 0;
};

// A missing key or value text is the caller's fault; storing it as an empty
// text would make every such call share one entry.
void SaveManagerRequireText(const Ref<System::String>& text, const char* name)
{
    if (text.GetObject() == nullptr)
        Raise<System::ArgumentNullException>(name);
}

SaveManagerKeyForms SaveManagerKeys(const Ref<System::String>& key)
{
    SaveManagerRequireText(key, "key");
    SaveManagerKeyForms forms;
    forms.offset = ProgressSettings::Current().initialOffset;
    const std::string scrambled = SaveManagerScramble(SaveManagerChars(key), forms.offset);
    const std::string escaped = SaveManagerEscapeKey(scrambled);
    forms.stored = SaveManagerAscii(escaped);
    // Earlier versions stored the scrambled key as it was, which the store
    // then wrote with "_" for "@". Such an entry is still read (and deleted)
    // where its stored name cannot be the escaped name of another key.
    std::string written = scrambled;
    for (char& c : written)
        if (c == '@')
            c = '_';
    std::string unused;
    if (written != escaped && !SaveManagerUnescapeKey(written, unused))
        forms.legacy = SaveManagerAscii(written);
    return forms;
}

// The preferences' own calls, bound by name.
int32_t PrefsGetInt(System::String* key, int32_t defaultValue)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    return s_Call(key, defaultValue);
}

bool PrefsSetInt(System::String* key, int32_t value)
{
    static InternalCall<int32_t(System::String*, int32_t)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    return s_Call(key, value) != 0;
}

float PrefsGetFloat(System::String* key, float defaultValue)
{
    static InternalCall<float(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::GetFloat(System.String,System.Single)");
    return s_Call(key, defaultValue);
}

bool PrefsSetFloat(System::String* key, float value)
{
    static InternalCall<int32_t(System::String*, float)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)");
    return s_Call(key, value) != 0;
}

Ref<System::String> PrefsGetString(System::String* key, System::String* defaultValue)
{
    static InternalCall<System::String*(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::GetString(System.String,System.String)");
    return s_Call(key, defaultValue);
}

bool PrefsSetString(System::String* key, System::String* value)
{
    static InternalCall<int32_t(System::String*, System::String*)> s_Call(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    return s_Call(key, value) != 0;
}

bool PrefsHasKey(System::String* key)
{
    static InternalCall<int32_t(System::String*)> s_Call("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    return s_Call(key) != 0;
}

void PrefsDeleteKey(System::String* key)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.PlayerPrefs::DeleteKey(System.String)");
    s_Call(key);
}

bool SaveManagerHasStored(const SaveManagerKeyForms& forms)
{
    return PrefsHasKey(forms.stored.Get()) || (forms.legacy.GetObject() != nullptr && PrefsHasKey(forms.legacy.Get()));
}

void SaveManagerDeleteStored(const SaveManagerKeyForms& forms)
{
    PrefsDeleteKey(forms.stored.Get());
    if (forms.legacy.GetObject() != nullptr)
        PrefsDeleteKey(forms.legacy.Get());
}

void SaveManagerRefused()
{
    Raise<System::InvalidOperationException>("Could not store preference value");
}

int32_t SaveManagerParseInt(Ref<System::String> text)
{
    int32_t value = 0;
    switch (corlib::ParseInt32(SaveManagerChars(text), value))
    {
    case corlib::ParseResult::Ok:
        return value;
    case corlib::ParseResult::Overflow:
        Raise<System::OverflowException>("Value was either too large or too small for an Int32.");
        break;
    case corlib::ParseResult::Format:
    default:
        Raise<System::FormatException>("Input string was not in a correct format.");
    }
    return 0;
}

float SaveManagerParseFloat(Ref<System::String> text)
{
    float value = 0;
    switch (corlib::ParseSingle(SaveManagerChars(text), value))
    {
    case corlib::ParseResult::Ok:
        return value;
    case corlib::ParseResult::Overflow:
        Raise<System::OverflowException>("Value was either too large or too small for a Single.");
        break;
    case corlib::ParseResult::Format:
    default:
        Raise<System::FormatException>("Input string was not in a correct format.");
    }
    return 0;
}

Ref<System::Object> SaveManagerBoxInt(int32_t value)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

Ref<System::Object> SaveManagerBoxFloat(float value)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<float>(), &value));
}
} // namespace

Ref<System::String> SaveManager::ScrambleText(Ref<System::String> text, int32_t& offset)
{
    return SaveManagerAscii(SaveManagerScramble(SaveManagerChars(text), offset));
}

Ref<System::String> SaveManager::UnscrambleText(Ref<System::String> text, int32_t& offset)
{
    return SaveManagerAscii(SaveManagerUnscramble(SaveManagerChars(text), offset));
}

Ref<System::String> SaveManager::ScrambleFresh(Ref<System::String> text)
{
    int32_t offset = ProgressSettings::Current().initialOffset;
    return ScrambleText(text, offset);
}

Ref<System::String> SaveManager::UnscrambleFresh(Ref<System::String> text)
{
    int32_t offset = ProgressSettings::Current().initialOffset;
    return UnscrambleText(text, offset);
}

void SaveManager::UnscramblePair(Ref<System::String>& storedKey, Ref<System::String>& storedValue)
{
    int32_t offset = ProgressSettings::Current().initialOffset;
    storedKey = UnscrambleText(storedKey, offset);
    storedValue = UnscrambleText(storedValue, offset);
}

void SaveManager::SetValue(Ref<System::String> key, Ref<System::String> value)
{
    SaveManagerKeyForms forms = SaveManagerKeys(key);
    SaveManagerRequireText(value, "value");
    Ref<System::String> storedValue = ScrambleText(value, forms.offset);
    if (!PrefsSetString(forms.stored.Get(), storedValue.Get()))
        SaveManagerRefused();
    // An entry under the earlier name is left alone: another key may share it.
}

Ref<System::String> SaveManager::GetValue(Ref<System::String> key, Ref<System::String> defaultValue)
{
    SaveManagerKeyForms forms = SaveManagerKeys(key);
    Ref<System::String> storedKey = forms.stored;
    if (!PrefsHasKey(storedKey.Get()))
    {
        if (forms.legacy.GetObject() == nullptr || !PrefsHasKey(forms.legacy.Get()))
            return defaultValue;
        storedKey = forms.legacy;
    }
    Ref<System::String> stored = PrefsGetString(storedKey.Get(), SaveManagerText("").Get());
    // Only texts are stored under these keys. An entry of another type (a
    // damaged file) reads as its default, "" here and "?" on a second look,
    // where a stored empty text reads "" both times; it is a damaged value.
    if (stored->Length() == 0 && PrefsGetString(storedKey.Get(), SaveManagerText("?").Get())->Length() != 0)
    {
        ResetDamagedEntry(key, "it is stored as a number, not as text");
        return defaultValue;
    }
    return UnscrambleText(stored, forms.offset);
}

Ref<System::String> SaveManager::StoredKey(Ref<System::String> key)
{
    return SaveManagerKeys(key).stored;
}

Ref<System::String> SaveManager::KeyFromStored(Ref<System::String> storedKey)
{
    std::string scrambled;
    if (!SaveManagerUnescapeKey(corlib::AsciiFromUtf16(SaveManagerChars(storedKey)), scrambled))
        return nullptr;
    return UnscrambleFresh(SaveManagerAscii(scrambled));
}

int32_t SaveManager::GetInt(Ref<System::String> key, int32_t defaultValue)
{
    return SaveManagerParseInt(GetValue(key, SaveManagerString(corlib::FormatInt32(defaultValue))));
}

void SaveManager::SetInt(Ref<System::String> key, int32_t value)
{
    SetValue(key, SaveManagerString(corlib::FormatInt32(value)));
}

float SaveManager::GetFloat(Ref<System::String> key, float defaultValue)
{
    return SaveManagerParseFloat(GetValue(key, SaveManagerString(corlib::FormatSingle(defaultValue))));
}

void SaveManager::SetFloat(Ref<System::String> key, float value)
{
    SetValue(key, SaveManagerString(corlib::FormatSingle(value)));
}

Ref<System::String> SaveManager::GetString(Ref<System::String> key, Ref<System::String> defaultValue)
{
    return GetValue(key, defaultValue);
}

void SaveManager::SetString(Ref<System::String> key, Ref<System::String> value)
{
    SetValue(key, value);
}

bool SaveManager::GetBool(Ref<System::String> key, bool defaultValue)
{
    Ref<System::String> text = GetValue(key, SaveManagerText(defaultValue ? "1" : "0"));
    const std::u16string_view chars = SaveManagerChars(text);
    if (chars == u"1")
        return true;
    if (chars == u"0")
        return false;
    bool value = false;
    if (!corlib::ParseBooleanWord(chars, value))
        Raise<System::FormatException>("String was not recognized as a valid Boolean.");
    return value;
}

void SaveManager::SetBool(Ref<System::String> key, bool value)
{
    SetValue(key, SaveManagerText(value ? "1" : "0"));
}

bool SaveManager::HasKey(Ref<System::String> key)
{
    return HasStoredKey(key, true);
}

bool SaveManager::HasStoredKey(Ref<System::String> key, bool alsoPlain)
{
    return SaveManagerHasStored(SaveManagerKeys(key)) || (alsoPlain && PrefsHasKey(key.Get()));
}

void SaveManager::DeleteKey(Ref<System::String> key)
{
    DeleteStoredKey(key, true);
}

void SaveManager::DeleteStoredKey(Ref<System::String> key, bool alsoPlain)
{
    SaveManagerDeleteStored(SaveManagerKeys(key));
    if (alsoPlain)
        PrefsDeleteKey(key.Get());
}

int32_t SaveManager::GetPlainInt(Ref<System::String> key, int32_t defaultValue)
{
    return PrefsGetInt(key.Get(), defaultValue);
}

void SaveManager::SetPlainInt(Ref<System::String> key, int32_t value)
{
    if (!PrefsSetInt(key.Get(), value))
        SaveManagerRefused();
}

float SaveManager::GetPlainFloat(Ref<System::String> key, float defaultValue)
{
    return PrefsGetFloat(key.Get(), defaultValue);
}

void SaveManager::SetPlainFloat(Ref<System::String> key, float value)
{
    if (!PrefsSetFloat(key.Get(), value))
        SaveManagerRefused();
}

Ref<System::String> SaveManager::GetPlainString(Ref<System::String> key, Ref<System::String> defaultValue)
{
    return PrefsGetString(key.Get(), defaultValue.Get());
}

void SaveManager::SetPlainString(Ref<System::String> key, Ref<System::String> value)
{
    if (!PrefsSetString(key.Get(), value.Get()))
        SaveManagerRefused();
}

bool SaveManager::HasPlainKey(Ref<System::String> key)
{
    return PrefsHasKey(key.Get());
}

void SaveManager::DeletePlainKey(Ref<System::String> key)
{
    PrefsDeleteKey(key.Get());
}

void SaveManager::DeletePlainKeyIfPresent(Ref<System::String> key)
{
    if (PrefsHasKey(key.Get()))
        PrefsDeleteKey(key.Get());
}

int32_t SaveManager::ParseIntOr(Ref<System::String> text, int32_t defaultValue)
{
    int32_t value = 0;
    return corlib::ParseInt32(SaveManagerChars(text), value) == corlib::ParseResult::Ok ? value : defaultValue;
}

float SaveManager::ParseFloatOr(Ref<System::String> text, float defaultValue)
{
    // Every number style: besides what the strict reader takes, a currency
    // symbol before or after the number, a trailing sign, or parentheses for
    // a negative one (a sign and parentheses together do not parse).
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0; };
    auto trim = [&](std::u16string_view view)
    {
        while (!view.empty() && isSpace(view.front()))
            view.remove_prefix(1);
        while (!view.empty() && isSpace(view.back()))
            view.remove_suffix(1);
        return view;
    };
    std::u16string_view rest = trim(SaveManagerChars(text));
    bool negative = false;
    if (rest.size() >= 2 && rest.front() == u'(' && rest.back() == u')')
    {
        negative = true;
        rest = trim(rest.substr(1, rest.size() - 2));
    }
    const char16_t currency =
        corlib::CurrentCulture().kind == corlib::CultureKind::DecimalComma ? u'\u20AC' : u'\u00A4';
    auto isSign = [](char16_t c) { return c == u'-' || c == u'+'; };
    // One sign at most, before or after the currency symbol, or at the end.
    char16_t sign = 0;
    auto takeLeadingSign = [&]
    {
        if (sign == 0 && !rest.empty() && isSign(rest.front()))
        {
            sign = rest.front();
            rest = trim(rest.substr(1));
        }
    };
    takeLeadingSign();
    if (!rest.empty() && rest.front() == currency)
        rest = trim(rest.substr(1));
    else if (!rest.empty() && rest.back() == currency)
        rest = trim(rest.substr(0, rest.size() - 1));
    takeLeadingSign();
    if (sign == 0 && rest.size() >= 2 && isSign(rest.back()) && rest[rest.size() - 2] != u'e' &&
        rest[rest.size() - 2] != u'E')
    {
        sign = rest.back();
        rest = trim(rest.substr(0, rest.size() - 1));
    }
    // A second sign, or a sign inside parentheses, does not parse.
    if ((negative && sign != 0) || (!rest.empty() && isSign(rest.front())) ||
        (rest.size() >= 2 && isSign(rest.back()) && rest[rest.size() - 2] != u'e' && rest[rest.size() - 2] != u'E'))
        return defaultValue;
    // The sign goes back in front: a negative number below the float range
    // reads as negative infinity, as in the strict reader.
    std::u16string number = negative || sign == u'-' ? u"-" : u"";
    number += rest;
    float value = 0;
    if (corlib::ParseSingle(number, value) != corlib::ParseResult::Ok)
        return defaultValue;
    return value;
}

Ref<System::Object> SaveManager::ReadPlainString(Ref<System::String> key, Ref<System::String> defaultText)
{
    return GetPlainString(key, defaultText);
}

Ref<System::Object> SaveManager::ReadPlainInt(Ref<System::String> key, Ref<System::String> defaultText)
{
    const int32_t fallback = SaveManagerChars(defaultText).empty() ? 0 : SaveManagerParseInt(defaultText);
    return SaveManagerBoxInt(GetPlainInt(key, fallback));
}

Ref<System::Object> SaveManager::ReadPlainFloat(Ref<System::String> key, Ref<System::String> defaultText)
{
    const float fallback = SaveManagerChars(defaultText).empty() ? 0.0f : SaveManagerParseFloat(defaultText);
    return SaveManagerBoxFloat(GetPlainFloat(key, fallback));
}

Ref<System::Object> SaveManager::WritePlainString(Ref<System::String> key, Ref<System::String> text)
{
    SetPlainString(key, text);
    return text;
}

Ref<System::Object> SaveManager::WritePlainInt(Ref<System::String> key, Ref<System::String> text)
{
    const int32_t value = SaveManagerParseInt(text);
    SetPlainInt(key, value);
    return SaveManagerBoxInt(value);
}

Ref<System::Object> SaveManager::WritePlainFloat(Ref<System::String> key, Ref<System::String> text)
{
    const float value = SaveManagerParseFloat(text);
    SetPlainFloat(key, value);
    return SaveManagerBoxFloat(value);
}

Ref<System::Object> SaveManager::ConvertToPlain(Ref<System::String> key, int32_t typeIndex)
{
    if (!SaveManagerHasStored(SaveManagerKeys(key)))
        return nullptr;
    Ref<System::String> text = GetValue(key, SaveManagerText(""));
    Ref<System::Object> result;
    switch (typeIndex)
    {
    case 0:
        result = WritePlainString(key, text);
        break;
    case 1:
        result = WritePlainInt(key, text);
        break;
    case 2:
        result = WritePlainFloat(key, text);
        break;
    default:
        Raise<System::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    }
    DeleteStoredKey(key, false);
    return result;
}

Ref<System::Object> SaveManager::ConvertToScrambled(Ref<System::String> key, int32_t typeIndex)
{
    if (!PrefsHasKey(key.Get()))
        return nullptr;
    Ref<System::String> empty = SaveManagerText("");
    Ref<System::Object> value;
    Ref<System::String> text;
    switch (typeIndex)
    {
    case 0:
        value = ReadPlainString(key, empty);
        text = Cast<System::String>(value);
        break;
    case 1:
    {
        value = ReadPlainInt(key, empty);
        text = SaveManagerString(corlib::FormatInt32(*static_cast<int32_t*>(RuntimeApiObjectUnbox(value.Get()))));
        break;
    }
    case 2:
    {
        value = ReadPlainFloat(key, empty);
        text = SaveManagerString(corlib::FormatSingle(*static_cast<float*>(RuntimeApiObjectUnbox(value.Get()))));
        break;
    }
    default:
        Raise<System::IndexOutOfRangeException>("Index was outside the bounds of the array.");
    }
    PrefsDeleteKey(key.Get());
    SetValue(key, text);
    return value;
}

bool SaveManager::TestRoundTrip(Ref<System::String> text)
{
    Ref<System::String> scrambled = ScrambleFresh(text);
    Ref<System::String> back = UnscrambleFresh(scrambled);
    VeltoEngine::Debug::LogAsMessage(
        Text("SaveManager round trip: " + Utf8(text) + " -> " + Utf8(scrambled) + " -> " + Utf8(back)));
    return SaveManagerChars(back) == SaveManagerChars(text);
}

#ifndef NDEBUG
void SaveManager::GenerateTables()
{
    std::map<int32_t, int32_t> drawn;
    for (int32_t code = 32; code < 127; ++code)
    {
        int32_t number;
        do
            number = VeltoEngine::Random::RangeInt(0, 1000000);
        while (drawn.count(number) != 0);
        drawn[number] = code;
    }
    int32_t forward[127] = {};
    int32_t position = 32;
    for (const auto& entry : drawn)
        forward[position++] = entry.second;
    int32_t inverse[127] = {};
    for (int32_t i = 32; i < 127; ++i)
        inverse[forward[i]] = i;

    char user[256] = "unknown";
    if (getlogin_r(user, sizeof(user)) != 0)
        std::snprintf(user, sizeof(user), "unknown");
    char machine[256] = "unknown";
    if (gethostname(machine, sizeof(machine)) != 0)
        std::snprintf(machine, sizeof(machine), "unknown");
    machine[sizeof(machine) - 1] = '\0';
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", std::localtime(&now));

    std::string text = std::string("// Scramble tables drawn ") + date + " by " + user + " on " + machine + "\n";
    auto writeTable = [&text](const char* name, const int32_t* values, bool placeholders)
    {
        text += std::string(name) + " = {\n";
        for (int32_t i = 0; i < 127; ++i)
        {
            char item[16];
            if (placeholders && i < 32)
                std::snprintf(item, sizeof(item), "  0");
            else
                std::snprintf(item, sizeof(item), "%3d", values[i]);
            text += item;
            if (i != 126)
                text += ",";
            text += i % 8 == 7 || i == 126 ? "\n" : " ";
        }
        text += "}\n";
    };
    writeTable("ScrambleTable", forward, true);
    writeTable("UnscrambleTable", inverse, false);
    VeltoEngine::Debug::LogAsMessage(Text(text));
}
#endif

int32_t SaveManager::GetInt(const char* key, int32_t defaultValue)
{
    return GetInt(SaveManagerText(key), defaultValue);
}

void SaveManager::SetInt(const char* key, int32_t value)
{
    SetInt(SaveManagerText(key), value);
}

void SaveManager::ResetDamagedEntry(Ref<System::String> key, const std::string& reason)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text("SaveManager: the saved value of " + Utf8(key) +
                                                            " is damaged (" + reason + "), so the entry is deleted")));
    DeleteKey(key);
}

namespace
{
void SaveManagerAddDamage(std::string& damage, const char* field, const std::string& value, const std::string& used)
{
    if (!damage.empty())
        damage += "; ";
    damage += std::string(field) + " " + value + " is out of range, " + used + " is used";
}

std::string SaveManagerNumberText(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0.0f ? "Infinity" : "-Infinity";
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}
} // namespace

float SaveManager::CheckSavedNumber(float value, float low, float high, float fallback, const char* field,
                                    std::string& damage)
{
    if (value >= low && value <= high)
        return value;
    const float used = std::isnan(value) ? fallback : (value < low ? low : high);
    SaveManagerAddDamage(damage, field, SaveManagerNumberText(value), SaveManagerNumberText(used));
    return used;
}

int32_t SaveManager::CheckSavedNumber(int32_t value, int32_t low, int32_t high, const char* field, std::string& damage)
{
    if (value >= low && value <= high)
        return value;
    const int32_t used = value < low ? low : high;
    SaveManagerAddDamage(damage, field, std::to_string(value), std::to_string(used));
    return used;
}

bool SaveManager::ReportDamagedRecord(Ref<System::String> key, const std::string& damage)
{
    if (damage.empty())
        return false;
    ResetDamagedEntry(key, damage);
    return true;
}

namespace
{
// Runs the read; on a script exception the entry is reset and the default kept.
template <typename T, typename Read>
T SaveManagerReadOrReset(Ref<System::String> key, T defaultValue, Read read)
{
    // A missing key is the caller's fault, not a damaged entry to reset.
    SaveManagerRequireText(key, "key");
    T value = defaultValue;
    bool damaged = false;
    std::string reason;
    Try([&] { value = read(); }, Catch<System::Exception>(
                                     [&](Ref<System::Exception> exception)
                                     {
                                         damaged = true;
                                         reason = Utf8(exception->get_Message());
                                     }));
    if (!damaged)
        return value;
    SaveManager::ResetDamagedEntry(key, reason);
    return defaultValue;
}
} // namespace

int32_t SaveManager::ReadIntOrReset(Ref<System::String> key, int32_t defaultValue)
{
    return SaveManagerReadOrReset<int32_t>(key, defaultValue, [&] { return GetInt(key, defaultValue); });
}

int32_t SaveManager::ReadIntOrReset(const char* key, int32_t defaultValue)
{
    return ReadIntOrReset(SaveManagerText(key), defaultValue);
}

float SaveManager::ReadFloatOrReset(Ref<System::String> key, float defaultValue)
{
    return SaveManagerReadOrReset<float>(key, defaultValue, [&] { return GetFloat(key, defaultValue); });
}

int32_t SaveManager::ReadCountOrReset(Ref<System::String> key, int32_t limit)
{
    const int32_t high = limit < 0 ? 0 : limit;
    const int32_t count = ReadIntOrReset(key, 0);
    std::string damage;
    const int32_t checked = CheckSavedNumber(count, 0, high, "count", damage);
    ReportDamagedRecord(key, damage);
    return checked;
}

Ref<System::Object> SaveManager::ReadRecordOrReset(Ref<System::String> key, Ref<System::Type> type)
{
    return SaveManagerReadOrReset<Ref<System::Object>>(key, nullptr, [&] { return PrefsXml::LoadObject(key, type); });
}

void SaveManager::ShowPlatformLabel()
{
    const int32_t platform = VeltoEngine::Application::get_platform();
    for (int32_t code : {7, 2, 17, 0, 1})
        if (platform == code)
        {
            textMesh->set_text(text);
            return;
        }
}

float SaveManager::TryGetCloudFloat(Ref<System::String> key, float defaultValue)
{
    float value = defaultValue;
    Try([&] { value = CloudSave::GetFloat(key, defaultValue); },
        Catch<System::Exception>(
            [&](Ref<System::Exception> exception)
            {
                VeltoEngine::Debug::LogAsError(
                    Ref<System::Object>(Text("SaveManager: the cloud value " + Utf8(key) +
                                             " could not be read: " + Utf8(exception->get_Message()))));
                value = defaultValue;
            }));
    return value;
}

void SaveManager::DescribeClass(ambrel::ClassBuilder<SaveManager>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SaveManager, textMesh)
        .VELTO_FIELD(SaveManager, text)
        .VELTO_METHOD(SaveManager, ShowPlatformLabel)
        .VELTO_METHOD(SaveManager, TryGetCloudFloat)
        .Method<static_cast<int32_t (*)(Ref<System::String>, int32_t)>(&SaveManager::GetInt)>("GetInt")
        .Method<static_cast<void (*)(Ref<System::String>, int32_t)>(&SaveManager::SetInt)>("SetInt")
        .VELTO_METHOD(SaveManager, GetFloat)
        .VELTO_METHOD(SaveManager, SetFloat)
        .VELTO_METHOD(SaveManager, GetString)
        .VELTO_METHOD(SaveManager, SetString)
        .VELTO_METHOD(SaveManager, GetBool)
        .VELTO_METHOD(SaveManager, SetBool)
        .VELTO_METHOD(SaveManager, HasKey)
        .VELTO_METHOD(SaveManager, DeleteKey)
        .VELTO_METHOD(SaveManager, HasStoredKey)
        .VELTO_METHOD(SaveManager, DeleteStoredKey)
        .VELTO_METHOD(SaveManager, GetPlainInt)
        .VELTO_METHOD(SaveManager, SetPlainInt)
        .VELTO_METHOD(SaveManager, GetPlainFloat)
        .VELTO_METHOD(SaveManager, SetPlainFloat)
        .VELTO_METHOD(SaveManager, GetPlainString)
        .VELTO_METHOD(SaveManager, SetPlainString)
        .VELTO_METHOD(SaveManager, DeletePlainKey)
        .VELTO_METHOD(SaveManager, DeletePlainKeyIfPresent)
        .VELTO_METHOD(SaveManager, ParseIntOr)
        .VELTO_METHOD(SaveManager, ParseFloatOr)
        .VELTO_METHOD(SaveManager, ScrambleFresh)
        .VELTO_METHOD(SaveManager, UnscrambleFresh)
        .VELTO_METHOD(SaveManager, ConvertToPlain)
        .VELTO_METHOD(SaveManager, ConvertToScrambled)
        .VELTO_METHOD(SaveManager, TestRoundTrip);
}

namespace
{
constexpr const char* kPrefsXmlNumberAKey = "PrefsXml.NumberA";
constexpr const char* kPrefsXmlNumberBKey = "PrefsXml.NumberB";
constexpr const char* kPrefsXmlTextKey = "PrefsXml.Text";
} // namespace

Ref<System::Object> PrefsXml::LoadObject(Ref<System::String> key, Ref<System::Type> type)
{
    Ref<System::String> text = SaveManager::GetString(key, SaveManagerText(""));
    if (text.GetObject() == nullptr || text->Length() == 0)
        return nullptr;
    if (type.GetObject() == nullptr || type->_type == nullptr)
        Raise<System::ArgumentNullException>("type");
    return Ref<System::Object>(corlib::XmlDeserializeRecord(text->ToUtf8(), type->_type->klass));
}

void PrefsXml::StoreObject(Ref<System::String> key, Ref<System::Object> value)
{
    std::string text;
    if (value.GetObject() != nullptr)
    {
        // Serialized first: a record that cannot be written raises here and
        // the stored entry stays as it was.
        const std::string xml = corlib::XmlSerializeRecord(value.Get());
        text.reserve(xml.size());
        for (char byte : xml)
            text += static_cast<unsigned char>(byte) < 128 ? byte : '?';
    }
    SaveManager::SetString(key, Text(text));
}

int32_t PrefsXml::get_StoredNumberA()
{
    return SaveManager::GetInt(kPrefsXmlNumberAKey, 0);
}

void PrefsXml::set_StoredNumberA(int32_t value)
{
    SaveManager::SetInt(kPrefsXmlNumberAKey, value);
}

int32_t PrefsXml::get_StoredNumberB()
{
    return SaveManager::GetInt(kPrefsXmlNumberBKey, 0);
}

void PrefsXml::set_StoredNumberB(int32_t value)
{
    SaveManager::SetInt(kPrefsXmlNumberBKey, value);
}

Ref<System::String> PrefsXml::get_StoredText()
{
    return SaveManager::GetString(SaveManagerText(kPrefsXmlTextKey), SaveManagerText(""));
}

void PrefsXml::set_StoredText(Ref<System::String> value)
{
    SaveManager::SetString(SaveManagerText(kPrefsXmlTextKey), value);
}

void PrefsXml::DescribeClass(ambrel::ClassBuilder<PrefsXml>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_METHOD(PrefsXml, LoadObject)
        .VELTO_METHOD(PrefsXml, StoreObject)
        .VELTO_METHOD(PrefsXml, get_StoredNumberA)
        .VELTO_METHOD(PrefsXml, set_StoredNumberA)
        .VELTO_METHOD(PrefsXml, get_StoredNumberB)
        .VELTO_METHOD(PrefsXml, set_StoredNumberB)
        .VELTO_METHOD(PrefsXml, get_StoredText)
        .VELTO_METHOD(PrefsXml, set_StoredText);
}
} // namespace tovanix
