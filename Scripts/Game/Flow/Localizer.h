#pragma once
// tovanix.Localizer: the game's text and localized-asset service. A
// SingletonBehaviour that survives scene loads; it keeps the current language
// number, answers the text of a key in that language for every screen and
// hands out per-language fonts and assets. Its tables are serialized data of
// the carrying object, indexed into dictionaries by the awake step.
//
// Text rows: column 0 is the key, column n + 1 the text of language n. A text
// lookup never raises: a missing key or a row too short for the language logs
// one error and answers "". The language is saved in the player preferences
// directly; the first start stores 1. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"

namespace tovanix
{
// A font per language. The engine's font class has no script side yet, so
// the reference is held as an engine object (empty allowed).
class LocalizedFont : public System::Object
{
public:
    int32_t language = 0;
    Ref<VeltoEngine::Object> font;
    static void DescribeClass(ambrel::ClassBuilder<LocalizedFont>& c);
};

class LocalizedText : public System::Object
{
public:
    Ref<Array<System::String>> columns;
    static void DescribeClass(ambrel::ClassBuilder<LocalizedText>& c);
};

class LocalizedAssetVariant : public System::Object
{
public:
    Ref<VeltoEngine::Object> asset;
    Ref<System::String> path;

    Ref<VeltoEngine::Object> GetAsset() { return asset; }
    void SetAsset(Ref<VeltoEngine::Object> value) { asset = value; }
    // Unloads the asset when there is one, and forgets it.
    void Unload();
    static void DescribeClass(ambrel::ClassBuilder<LocalizedAssetVariant>& c);
};

// An asset by key, one variant per language number.
class LocalizedAsset : public System::Object
{
public:
    Ref<System::String> key;
    Ref<Array<LocalizedAssetVariant>> variants;

    void Ctor();
    // Null when the language is not below the variant count.
    Ref<LocalizedAssetVariant> GetVariant(int32_t language);
    // The variant's asset; a missing variant raises NullReferenceException.
    Ref<VeltoEngine::Object> GetAssetOf(int32_t language);
    // Nothing for an index not below the variant count.
    void SetVariant(int32_t index, Ref<VeltoEngine::Object> asset, Ref<System::String> path);
    void UnloadVariant(int32_t index);
    void UnloadAll();
    // The array rebuilt one longer, ending with an empty variant.
    void AddVariant();
    // The array rebuilt without the variant; nothing for an index past the end.
    void RemoveVariant(int32_t index);
    static void DescribeClass(ambrel::ClassBuilder<LocalizedAsset>& c);
};

// Takes the new language number.
using LanguageChangedHandler = System::Action<int32_t>;

class Localizer : public SingletonBehaviour<Localizer>
{
public:
    using FontTable = System::Collections::Generic::Dictionary<int32_t, LocalizedFont>;
    using TextTable = System::Collections::Generic::Dictionary<System::String, LocalizedText>;
    using AssetTable = System::Collections::Generic::Dictionary<System::String, LocalizedAsset>;
    using Row = System::Collections::Generic::List<System::String>;
    using Rows = System::Collections::Generic::List<Row>;
    using AssetList = System::Collections::Generic::List<LocalizedAsset>;

    // The player preference holding the language number.
    static constexpr const char* kLanguageKey = "Language";

    Ref<Array<LocalizedFont>> fonts;
    Ref<Array<LocalizedText>> texts;
    Ref<Array<LocalizedAsset>> assets;
    int32_t language = 0;
    Ref<FontTable> fontsByLanguage;
    Ref<TextTable> textsByKey;
    Ref<AssetTable> assetsByKey;

    struct EventFields
    {
        Ref<LanguageChangedHandler> LanguageChanged;
    };
    static inline EventFields s_Events;
    static void add_LanguageChanged(Ref<LanguageChangedHandler> handler);
    static void remove_LanguageChanged(Ref<LanguageChangedHandler> handler);

    void Ctor();
    void Awake();

    // The text of the key in the current language, through the instance
    // (made on first use); "" with one logged error when there is none.
    static Ref<System::String> GetText(Ref<System::String> key);
    virtual Ref<System::String> LookUp(Ref<System::String> key);
    Ref<System::String> GetTextIn(int32_t languageNumber, Ref<System::String> key);
    int32_t GetLanguage() { return language; }
    // An equal value changes, saves and raises nothing.
    void SetLanguage(int32_t value);
    // A language without a font raises KeyNotFoundException.
    Ref<LocalizedFont> GetFont(int32_t languageNumber);
    // A missing key raises KeyNotFoundException, a missing variant
    // NullReferenceException.
    Ref<VeltoEngine::Object> GetAsset(Ref<System::String> key);

    // Table tools; none of them rebuilds the dictionaries.
    void SetTextTable(Ref<Rows> rows);
    Ref<Rows> GetTextTable();
    Ref<AssetList> GetAssetTable();
    // Each record's key, and a pathed variant without asset per variant.
    void SetAssetTable(Ref<AssetList> records);
    // The distinct characters of language n's texts (row 0 skipped), in
    // order of first appearance.
    Ref<System::Collections::Generic::List<char16_t>> GetCharacterSet(int32_t languageNumber);
    Ref<System::String> JoinTexts(int32_t languageNumber);
    // These three raise IndexOutOfRangeException for a row too short for the
    // column they read or write.
    Ref<System::String> FindTextIn(int32_t languageNumber, Ref<System::String> key);
    void SetTextIn(int32_t languageNumber, Ref<System::String> key, Ref<System::String> text);
    Ref<System::String> TranslateText(Ref<System::String> text, int32_t resultColumn, int32_t matchColumn);

    static void DescribeClass(ambrel::ClassBuilder<Localizer>& c);
};
} // namespace tovanix
