/*
 * Keeps the texts, fonts and assets of the languages and answers them by key or language number.
 * The stored arrays are the source; Awake indexes them into dictionaries, which LookUp, GetTextIn,
 * GetFont and GetAsset read, so those need Awake to have run. The table tools work on the arrays
 * instead, so a replaced table is seen by FindTextIn at once but not by LookUp. The indexed rows
 * are the very objects of the array, so a cell changed in place by SetTextIn shows in both until
 * the array is replaced. SetLanguage changes the number, saves it and then tells the listeners.
 */
#include "Scripts/Game/Flow/Localizer.h"

#include <string>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
namespace
{
// Joined between the exception's message and the key in a failed lookup.
constexpr const char* kLocalizerKeySeparator = " - key: ";

Ref<System::String> LocalizerEmpty()
{
    return Text("");
}

// Column 0 of a row: its key (an empty row raises IndexOutOfRangeException).
Ref<System::String> LocalizerKeyOf(Ref<LocalizedText> row)
{
    return (*row->columns)[0];
}

// Null equals only null here, so a null key does not match an empty cell, and ContentEquals is
// reached only with two real strings.
bool LocalizerSameText(Ref<System::String> a, Ref<System::String> b)
{
    if (a.GetObject() == nullptr || b.GetObject() == nullptr)
        return a.GetObject() == b.GetObject();
    return a->ContentEquals(b.Get());
}

// Reports a failed lookup as an error without raising, so a screen with a missing text carries on
// with an empty string.
void LocalizerLogError(const std::string& message)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(message)));
}
} // namespace

// ---- LocalizedFont, LocalizedText ----
// The table records are serializable classes: the tables are the carrying
// object's stored data, so their rows must be stored with it.

void LocalizedFont::DescribeClass(ambrel::ClassBuilder<LocalizedFont>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(LocalizedFont, language)
        .VELTO_FIELD(LocalizedFont, font);
}

void LocalizedText::DescribeClass(ambrel::ClassBuilder<LocalizedText>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable).Parent<System::Object>().VELTO_FIELD(LocalizedText, columns);
}

// ---- LocalizedAssetVariant ----

void LocalizedAssetVariant::Unload()
{
    // Exists also turns down an asset that is already destroyed. The reference is dropped after
    // the unload, so a second call does nothing; path is left as it was.
    if (VeltoEngine::Object::Exists(asset))
    {
        VeltoEngine::Resources::UnloadAsset(asset);
        asset = nullptr;
    }
}

void LocalizedAssetVariant::DescribeClass(ambrel::ClassBuilder<LocalizedAssetVariant>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(LocalizedAssetVariant, asset)
        .VELTO_FIELD(LocalizedAssetVariant, path)
        .VELTO_METHOD(LocalizedAssetVariant, GetAsset)
        .VELTO_METHOD(LocalizedAssetVariant, SetAsset)
        .VELTO_METHOD(LocalizedAssetVariant, Unload);
}

// ---- LocalizedAsset ----

void LocalizedAsset::Ctor()
{
    // Both fields start non-null: an empty key and an array of no variants, which AddVariant grows
    // one at a time.
    key = LocalizerEmpty();
    variants = Array<LocalizedAssetVariant>::New(0);
}

// The language number is the index itself, without the + 1 that text columns need: language 1
// reads variants[1]. A negative number or an unset array gives null too, and SetVariant and
// UnloadVariant rely on that null to do nothing.
Ref<LocalizedAssetVariant> LocalizedAsset::GetVariant(int32_t languageNumber)
{
    if (variants.GetObject() == nullptr || languageNumber < 0 || languageNumber >= variants->Count())
        return nullptr;
    return (*variants)[languageNumber];
}

Ref<VeltoEngine::Object> LocalizedAsset::GetAssetOf(int32_t languageNumber)
{
    return GetVariant(languageNumber)->GetAsset();
}

void LocalizedAsset::SetVariant(int32_t index, Ref<VeltoEngine::Object> asset, Ref<System::String> path)
{
    Ref<LocalizedAssetVariant> variant = GetVariant(index);
    if (variant.GetObject() == nullptr)
        return;
    // Only the references change; the variant object stays the same. Unloading the earlier asset
    // is up to UnloadVariant, called before this while the variant still refers to it.
    variant->asset = asset;
    variant->path = path;
}

void LocalizedAsset::UnloadVariant(int32_t index)
{
    if (Ref<LocalizedAssetVariant> variant = GetVariant(index); variant.GetObject() != nullptr)
        variant->Unload();
}

void LocalizedAsset::UnloadAll()
{
    // An unset array counts as empty, and empty slots are skipped. The array and its variants
    // stay; only their assets are let go.
    const int32_t count = variants.GetObject() != nullptr ? variants->Count() : 0;
    for (int32_t i = 0; i < count; ++i)
        if ((*variants)[i].GetObject() != nullptr)
            (*variants)[i]->Unload();
}

void LocalizedAsset::AddVariant()
{
    const int32_t count = variants.GetObject() != nullptr ? variants->Count() : 0;
    // An array cannot grow in place. With 2 variants the new one has 3 slots: 0 and 1 take the
    // same variant objects, slot 2 takes the added one, and the field is switched only when all
    // are filled.
    Ref<Array<LocalizedAssetVariant>> grown = Array<LocalizedAssetVariant>::New(count + 1);
    for (int32_t i = 0; i < count; ++i)
        (*grown)[i] = (*variants)[i];
    Ref<LocalizedAssetVariant> added = New<LocalizedAssetVariant>();
    added->path = LocalizerEmpty();
    (*grown)[count] = added;
    variants = grown;
}

void LocalizedAsset::RemoveVariant(int32_t index)
{
    const int32_t count = variants.GetObject() != nullptr ? variants->Count() : 0;
    if (index < 0 || index >= count)
        return;
    // The write position moves only for kept variants, so the later ones close the gap: removing
    // index 1 of 3 leaves old 0 at 0 and old 2 at 1. As the index is the language number, each
    // variant behind the removed one then answers for a language one lower.
    Ref<Array<LocalizedAssetVariant>> kept = Array<LocalizedAssetVariant>::New(count - 1);
    for (int32_t i = 0, to = 0; i < count; ++i)
        if (i != index)
            (*kept)[to++] = (*variants)[i];
    variants = kept;
}

void LocalizedAsset::DescribeClass(ambrel::ClassBuilder<LocalizedAsset>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(LocalizedAsset, key)
        .VELTO_FIELD(LocalizedAsset, variants)
        .VELTO_METHOD(LocalizedAsset, GetVariant)
        .VELTO_METHOD(LocalizedAsset, GetAssetOf)
        .VELTO_METHOD(LocalizedAsset, SetVariant)
        .VELTO_METHOD(LocalizedAsset, UnloadVariant)
        .VELTO_METHOD(LocalizedAsset, UnloadAll)
        .VELTO_METHOD(LocalizedAsset, AddVariant)
        .VELTO_METHOD(LocalizedAsset, RemoveVariant);
}

// ---- Localizer ----

void Localizer::add_LanguageChanged(Ref<LanguageChangedHandler> handler)
{
    // The listener list is static, so handlers can be added before an instance exists and stay
    // until they are removed. Combine answers a new delegate, hence the store back; a handler
    // added twice is called twice.
    auto& events = s_Events;
    events.LanguageChanged = System::Delegate::Combine(events.LanguageChanged, handler);
}

void Localizer::remove_LanguageChanged(Ref<LanguageChangedHandler> handler)
{
    // Remove takes out one occurrence, so each add needs its own remove. A handler that is not in
    // the list changes nothing.
    auto& events = s_Events;
    events.LanguageChanged = System::Delegate::Remove(events.LanguageChanged, handler);
}

void Localizer::Ctor()
{
    fontsByLanguage = New<FontTable>();
    textsByKey = New<TextTable>();
    assetsByKey = New<AssetTable>();
}

void Localizer::Awake()
{
    // The dictionaries must exist before the loops below fill them; if Ctor has already run, its
    // tables are kept.
    if (textsByKey.GetObject() == nullptr)
        Ctor();
    SingletonBehaviour<Localizer>::Awake();
    // A component that is not the instance stops here: it reads no preference, indexes nothing and
    // is not kept across scene loads.
    if (get_Instance().GetObject() != static_cast<System::Object*>(this))
        return;
    // 0 is the answer for a missing preference and so means that no language is chosen yet; a
    // stored 0 is treated the same way and becomes 1.
    language = VeltoEngine::PlayerPrefs::GetInt(Text(kLanguageKey), 0);
    if (language == 0)
    {
        // First start: the game opens in language 1 whatever the system
        // language is, and keeps it from then on.
        language = 1;
        VeltoEngine::PlayerPrefs::SetInt(Text(kLanguageKey), language);
    }
    // A duplicate key raises here: the rows after it stay unindexed and the
    // object is not kept across scene loads.
    for (int32_t i = 0; fonts.GetObject() != nullptr && i < fonts->Count(); ++i)
        fontsByLanguage->Add((*fonts)[i]->language, (*fonts)[i]);
    // Row 0 is indexed like the others, although GetCharacterSet and JoinTexts leave it out.
    for (int32_t i = 0; texts.GetObject() != nullptr && i < texts->Count(); ++i)
        textsByKey->Add(LocalizerKeyOf((*texts)[i]), (*texts)[i]);
    for (int32_t i = 0; assets.GetObject() != nullptr && i < assets->Count(); ++i)
        assetsByKey->Add((*assets)[i]->key, (*assets)[i]);
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

Ref<System::String> Localizer::GetText(Ref<System::String> key)
{
    return get_Instance()->LookUp(key);
}

Ref<System::String> Localizer::LookUp(Ref<System::String> key)
{
    // The + 1 steps over the key column: in language 2 the text is columns[3], so the row needs at
    // least four cells. A null cell is not a failure and is returned as null; only a raise becomes
    // an empty string.
    return Try([&]() -> Ref<System::String> { return (*textsByKey->get_Item(key)->columns)[language + 1]; },
               Catch<System::Exception>(
                   [&](Ref<System::Exception> e) -> Ref<System::String>
                   {
                       LocalizerLogError(Utf8(e->get_Message()) + kLocalizerKeySeparator + Utf8(key));
                       return LocalizerEmpty();
                   }));
}

// The same lookup for a language the caller names; the current language is neither read nor
// changed.
Ref<System::String> Localizer::GetTextIn(int32_t languageNumber, Ref<System::String> key)
{
    return Try([&]() -> Ref<System::String> { return (*textsByKey->get_Item(key)->columns)[languageNumber + 1]; },
               Catch<System::Exception>(
                   [&]() -> Ref<System::String>
                   {
                       LocalizerLogError("Localizer: no text in language " + std::to_string(languageNumber) +
                                         " for the key \"" + Utf8(key) + "\"");
                       return LocalizerEmpty();
                   }));
}

void Localizer::SetLanguage(int32_t value)
{
    if (value == language)
        return;
    // The number is stored and saved before the handlers run, so a handler that calls GetText
    // already gets the new language. A handler that sets the same value again returns at the test
    // above, which ends the recursion.
    language = value;
    VeltoEngine::PlayerPrefs::SetInt(Text(kLanguageKey), value);
    if (Ref<LanguageChangedHandler> handlers = s_Events.LanguageChanged)
        handlers->Invoke(value);
}

Ref<LocalizedFont> Localizer::GetFont(int32_t languageNumber)
{
    return fontsByLanguage->get_Item(languageNumber);
}

Ref<VeltoEngine::Object> Localizer::GetAsset(Ref<System::String> key)
{
    return assetsByKey->get_Item(key)->GetAssetOf(language);
}

void Localizer::SetTextTable(Ref<Rows> rows)
{
    // An empty list leaves the present table in place, so this call cannot clear it.
    if (rows->Count() == 0)
        return;
    // The array is assigned to the field only after every row is copied, so a raise on the way
    // leaves the old table. The row lists themselves are not kept: later changes to them do not
    // reach the table.
    Ref<Array<LocalizedText>> table = Array<LocalizedText>::New(rows->Count());
    for (int32_t i = 0; i < rows->Count(); ++i)
    {
        Ref<Row> row = (*rows)[i];
        Ref<LocalizedText> text = New<LocalizedText>();
        text->columns = Array<System::String>::New(row->Count());
        for (int32_t column = 0; column < row->Count(); ++column)
            (*text->columns)[column] = (*row)[column];
        (*table)[i] = text;
    }
    texts = table;
}

// Builds fresh lists, so editing the result leaves the table alone until it is passed to
// SetTextTable. A row with unset columns becomes an empty list, which keeps the row numbers
// aligned.
Ref<Localizer::Rows> Localizer::GetTextTable()
{
    Ref<Rows> rows = New<Rows>();
    for (int32_t i = 0; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<Row> row = New<Row>();
        Ref<Array<System::String>> columns = (*texts)[i]->columns;
        for (int32_t column = 0; columns.GetObject() != nullptr && column < columns->Count(); ++column)
            row->Add((*columns)[column]);
        rows->Add(row);
    }
    return rows;
}

// Unlike GetTextTable, the list holds the table's own records, so a change to one of them changes
// the table too.
Ref<Localizer::AssetList> Localizer::GetAssetTable()
{
    Ref<AssetList> list = New<AssetList>();
    for (int32_t i = 0; assets.GetObject() != nullptr && i < assets->Count(); ++i)
        list->Add((*assets)[i]);
    return list;
}

void Localizer::SetAssetTable(Ref<AssetList> records)
{
    if (records->Count() == 0)
        return;
    Ref<Array<LocalizedAsset>> table = Array<LocalizedAsset>::New(records->Count());
    for (int32_t i = 0; i < records->Count(); ++i)
    {
        Ref<LocalizedAsset> record = (*records)[i];
        // A new record is built, so the caller's records stay independent of the table. Keys and
        // paths are carried over; each asset stays null until it is set on the new variant.
        Ref<LocalizedAsset> entry = New<LocalizedAsset>();
        entry->key = record->key;
        const int32_t count = record->variants.GetObject() != nullptr ? record->variants->Count() : 0;
        entry->variants = Array<LocalizedAssetVariant>::New(count);
        for (int32_t v = 0; v < count; ++v)
        {
            Ref<LocalizedAssetVariant> variant = New<LocalizedAssetVariant>();
            variant->path = (*record->variants)[v]->path;
            (*entry->variants)[v] = variant;
        }
        (*table)[i] = entry;
    }
    assets = table;
}

Ref<System::Collections::Generic::List<char16_t>> Localizer::GetCharacterSet(int32_t languageNumber)
{
    Ref<System::Collections::Generic::List<char16_t>> characters = New<System::Collections::Generic::List<char16_t>>();
    for (int32_t i = 1; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<System::String> text = (*(*texts)[i]->columns)[languageNumber + 1];
        for (int32_t at = 0; text.GetObject() != nullptr && at < text->Length(); ++at)
        {
            // Works on UTF-16 units, so a character stored as a surrogate pair adds two entries.
            // Contains walks the list, so the cost grows with the text length times the number of
            // distinct units.
            const char16_t unit = text->Chars()[at];
            if (!characters->Contains(unit))
                characters->Add(unit);
        }
    }
    return characters;
}

// Takes the same rows as GetCharacterSet but keeps repeats and puts nothing between the texts:
// "ab" and "bc" give "abbc". Null cells add nothing.
Ref<System::String> Localizer::JoinTexts(int32_t languageNumber)
{
    std::u16string joined;
    for (int32_t i = 1; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<System::String> text = (*(*texts)[i]->columns)[languageNumber + 1];
        if (text.GetObject() != nullptr)
            joined.append(text->Chars(), static_cast<size_t>(text->Length()));
    }
    return Ref<System::String>(System::String::NewUtf16(joined.data(), static_cast<int32_t>(joined.size())));
}

// Walks the stored rows instead of the dictionary, so it also works before Awake. The first row
// with the key wins; no match gives an empty string and logs nothing.
Ref<System::String> Localizer::FindTextIn(int32_t languageNumber, Ref<System::String> key)
{
    for (int32_t i = 0; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<LocalizedText> row = (*texts)[i];
        if (LocalizerSameText(LocalizerKeyOf(row), key))
            return (*row->columns)[languageNumber + 1];
    }
    return LocalizerEmpty();
}

// Writes into the first row with the key. An unknown key adds no row and changes nothing.
void Localizer::SetTextIn(int32_t languageNumber, Ref<System::String> key, Ref<System::String> text)
{
    for (int32_t i = 0; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<LocalizedText> row = (*texts)[i];
        if (LocalizerSameText(LocalizerKeyOf(row), key))
        {
            (*row->columns)[languageNumber + 1] = text;
            return;
        }
    }
}

// Both numbers are plain columns, not languages: to turn a text of language 1 into language 2,
// pass resultColumn 3 and matchColumn 2. If several rows share the text, the first one answers.
Ref<System::String> Localizer::TranslateText(Ref<System::String> text, int32_t resultColumn, int32_t matchColumn)
{
    for (int32_t i = 0; texts.GetObject() != nullptr && i < texts->Count(); ++i)
    {
        Ref<LocalizedText> row = (*texts)[i];
        if (LocalizerSameText((*row->columns)[matchColumn], text))
            return (*row->columns)[resultColumn];
    }
    return LocalizerEmpty();
}

void Localizer::DescribeClass(ambrel::ClassBuilder<Localizer>& c)
{
    // These fields are filled by Awake, the language from the preference and the dictionaries from
    // the three stored arrays, so they are kept out of the object's stored data.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SingletonBehaviour<Localizer>>()
        .VELTO_FIELD(Localizer, fonts)
        .VELTO_FIELD(Localizer, texts)
        .VELTO_FIELD(Localizer, assets)
        .VELTO_FIELD(Localizer, language, kRunTime)
        .VELTO_FIELD(Localizer, fontsByLanguage, kRunTime)
        .VELTO_FIELD(Localizer, textsByKey, kRunTime)
        .VELTO_FIELD(Localizer, assetsByKey, kRunTime)
        .StaticField("LanguageChanged", &s_Events.LanguageChanged, ambrel::kFieldPrivate)
        .VELTO_METHOD(Localizer, GetText)
        .VELTO_METHOD(Localizer, LookUp, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(Localizer, GetTextIn)
        .VELTO_METHOD(Localizer, GetLanguage)
        .VELTO_METHOD(Localizer, SetLanguage)
        .VELTO_METHOD(Localizer, GetFont)
        .VELTO_METHOD(Localizer, GetAsset)
        .VELTO_METHOD(Localizer, SetTextTable)
        .VELTO_METHOD(Localizer, GetTextTable)
        .VELTO_METHOD(Localizer, GetAssetTable)
        .VELTO_METHOD(Localizer, SetAssetTable)
        .VELTO_METHOD(Localizer, GetCharacterSet)
        .VELTO_METHOD(Localizer, JoinTexts)
        .VELTO_METHOD(Localizer, FindTextIn)
        .VELTO_METHOD(Localizer, SetTextIn)
        .VELTO_METHOD(Localizer, TranslateText);
}
} // namespace tovanix
