/*
 * Moves a material's saved property values between three forms: maps keyed by interned names, a
 * stored form keyed by text, and the property sheet of a shader. Writing converts each map to a
 * list of pairs sorted by name; reading goes through the same list and interns the names again.
 * The Transfer overloads share these helpers and must agree on field names and order: textures,
 * floats, colours. ApplyTo pushes saved values into a shader's sheet, while AddMissingFrom and
 * MergeMissingFrom only fill gaps in the maps.
 */
#include "Runtime/shaders/VeltoPropertySheet.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// m_Texture's stored form: a PPtr to a texture (the texture class lives in a
// later module, so the reference is kept as its instance ID).
struct SavedTextureRef
{
    // 0 means no texture.
    InstanceID id = 0;
};

// A texture entry in stored order, with the reference first. VeltoTexEnv holds it last and as a
// bare ID, so the two are converted member by member instead of being copied.
struct SavedTexEnvValue
{
    SavedTextureRef m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
};

// Sheets before version 3 stored each key as a record with one "name" field.
struct SavedLegacyKey
{
    core::string name;
    // Tells an empty name from a name field that the stored record did not have; such entries are
    // dropped on reading.
    bool present = false;
};

template <typename V>
struct SavedPair
{
    // The key as text. An interned key depends on the order in which names were made and would
    // mean nothing in another run.
    core::string first;
    V second{};
};

template <typename V>
struct SavedLegacyPair
{
    SavedLegacyKey first;
    V second{};
};

template <typename V>
struct SavedMap
{
    std::vector<SavedPair<V>> pairs;
};

template <typename V>
struct SavedLegacyMap
{
    std::vector<SavedLegacyPair<V>> pairs;
};
} // namespace

// The minimum sizes: an empty name still stores its 4-byte length, and a texture entry is 12 bytes
// of reference plus two vectors of 8, which makes 28.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SavedLegacyKey, "FastPropertyName", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SavedTexEnvValue, "VeltoTexEnv", 28)

template <>
struct SerializeTraits<SavedTextureRef>
{
    static const char* TypeName() { return "PPtr<Texture>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename V>
struct SerializeTraits<SavedPair<V>>
{
    static const char* TypeName() { return "pair"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    // An empty key takes 4 bytes, to which the value's own minimum is added: 4 + 28 = 32 for a
    // texture entry. The leading :: is needed because the plain name would find the member being
    // declared here.
    static constexpr size_t kMinStoredSize = 4 + ::kMinStoredSize<V>;
};

// A key record with an empty name also takes 4 bytes, so the older pair can share the name and
// sizes of the current one.
template <typename V>
struct SerializeTraits<SavedLegacyPair<V>> : SerializeTraits<SavedPair<V>>
{
};

template <typename V>
struct SerializeTraits<SavedMap<V>>
{
    static const char* TypeName() { return "map"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    // An empty map is just its element count.
    static constexpr size_t kMinStoredSize = 4;
};

template <typename V>
struct SerializeTraits<SavedLegacyMap<V>> : SerializeTraits<SavedMap<V>>
{
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SavedTextureRef& reference)
{
    TransferPPtrValue(transfer, reference.id);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SavedTexEnvValue& value)
{
    // Direct data carries no field names, so this order is the format itself and must match the
    // type tree.
    TransferField(transfer, "m_Texture", value.m_Texture);
    TransferField(transfer, "m_Scale", value.m_Scale);
    TransferField(transfer, "m_Offset", value.m_Offset);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SavedLegacyKey& key)
{
    TransferField(transfer, "name", key.name);
    // The tolerant reader matches fields by name and can miss one. The other transfers handle the
    // field unconditionally, so for them it counts as present.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        key.present = transfer.DidReadLastField();
    else
        key.present = true;
}

template <typename TTransfer, typename V>
void TransferValue(TTransfer& transfer, SavedPair<V>& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer, typename V>
void TransferValue(TTransfer& transfer, SavedLegacyPair<V>& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer, typename V>
void TransferValue(TTransfer& transfer, SavedMap<V>& map)
{
    TransferArrayValue(transfer, map.pairs);
}

template <typename TTransfer, typename V>
void TransferValue(TTransfer& transfer, SavedLegacyMap<V>& map)
{
    TransferArrayValue(transfer, map.pairs);
}

namespace
{
// Floats and colours are stored as they are. The template needs the same type on both sides, so a
// texture entry goes to the overload below it.
template <typename V>
void SheetToStored(const V& value, V& stored)
{
    stored = value;
}
void SheetToStored(const VeltoTexEnv& value, SavedTexEnvValue& stored)
{
    stored.m_Texture.id = value.m_Texture;
    stored.m_Scale = value.m_Scale;
    stored.m_Offset = value.m_Offset;
}
template <typename V>
void StoredToSheet(const V& stored, V& value)
{
    value = stored;
}
void StoredToSheet(const SavedTexEnvValue& stored, VeltoTexEnv& value)
{
    value.m_Texture = stored.m_Texture.id;
    value.m_Scale = stored.m_Scale;
    value.m_Offset = stored.m_Offset;
}

// Picks the stored type for a map's value type: itself, except for VeltoTexEnv, which has a
// separate stored struct.
template <typename V>
struct SavedStoredType
{
    using Type = V;
};
template <>
struct SavedStoredType<VeltoTexEnv>
{
    using Type = SavedTexEnvValue;
};

// Writing: entries sorted by name text, so the output does not depend on the
// order in which names were interned.
template <typename V>
void WriteSavedMap(DirectBinaryWrite& transfer, const char* fieldName, const std::map<FastPropertyName, V>& map)
{
    using S = typename SavedStoredType<V>::Type;
    SavedMap<S> stored;
    stored.pairs.reserve(map.size());
    for (const auto& entry : map)
    {
        SavedPair<S>& pair = stored.pairs.emplace_back();
        pair.first = FastPropertyName::GetName(entry.first);
        SheetToStored(entry.second, pair.second);
    }
    // strcmp compares bytes, so "_Cutoff" comes before "_MainTex" and capitals sort before small
    // letters. The names are distinct because they come from map keys, so no ties arise.
    std::sort(stored.pairs.begin(), stored.pairs.end(),
              [](const SavedPair<S>& a, const SavedPair<S>& b)
              { return std::strcmp(a.first.c_str(), b.first.c_str()) < 0; });
    TransferField(transfer, fieldName, stored);
}

// Reading: the map is emptied, then the first of two equal names wins. A
// tolerant read of data without the field leaves the map as it was.
template <typename TTransfer, typename V>
void ReadSavedMap(TTransfer& transfer, const char* fieldName, std::map<FastPropertyName, V>& map, bool legacyKeys)
{
    using S = typename SavedStoredType<V>::Type;
    // Converts one stored entry and adds it under its interned name. Without a name table every
    // entry is dropped, and the map, cleared beforehand, ends up empty.
    auto insert = [&map](const char* name, const S& storedValue)
    {
        // Before the name table exists a name cannot be interned (the request
        // would be queued with a pointer to the read's temporary text).
        if (!IsPropertyNameTableCreated())
            return;
        V value{};
        StoredToSheet(storedValue, value);
        FastPropertyName key;
        FastPropertyName::Intern(key, name);
        // emplace does not replace an existing entry, which is what lets the first of two equal
        // names win.
        map.emplace(key, value);
    };
    // Compiled for the tolerant reader alone, the one that is asked about versions and missed
    // fields. For other readers legacyKeys has no effect.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (legacyKeys)
        {
            SavedLegacyMap<S> stored;
            TransferField(transfer, fieldName, stored);
            // Must come before the clear: a field absent from the data would otherwise wipe the
            // values already in the map.
            if (!transfer.DidReadLastField())
                return;
            map.clear();
            for (const auto& pair : stored.pairs)
            {
                if (pair.first.present)
                    insert(pair.first.name.c_str(), pair.second);
            }
            return;
        }
    }
    SavedMap<S> stored;
    TransferField(transfer, fieldName, stored);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (!transfer.DidReadLastField())
            return;
    }
    map.clear();
    for (const auto& pair : stored.pairs)
        insert(pair.first.c_str(), pair.second);
}

template <typename TTransfer>
void ReadSavedMaps(TTransfer& transfer, VeltoPropertySheet& sheet, bool legacyKeys)
{
    // Same order as in the writer, since the direct and swapped readers find the maps by position.
    ReadSavedMap(transfer, "m_TexEnvs", sheet.m_TexEnvs, legacyKeys);
    ReadSavedMap(transfer, "m_Floats", sheet.m_Floats, legacyKeys);
    ReadSavedMap(transfer, "m_Colors", sheet.m_Colors, legacyKeys);
}
} // namespace

void VeltoPropertySheet::Transfer(DirectBinaryWrite& transfer)
{
    WriteSavedMap(transfer, "m_TexEnvs", m_TexEnvs);
    WriteSavedMap(transfer, "m_Floats", m_Floats);
    WriteSavedMap(transfer, "m_Colors", m_Colors);
}

void VeltoPropertySheet::Transfer(DirectBinaryRead& transfer)
{
    // No version is consulted here, so the bytes have to be in the current layout, with keys as
    // plain text.
    ReadSavedMaps(transfer, *this, false);
}

void VeltoPropertySheet::Transfer(SwappedBinaryRead& transfer)
{
    ReadSavedMaps(transfer, *this, false);
}

void VeltoPropertySheet::Transfer(TolerantBinaryRead& transfer)
{
    transfer.SetExpectedVersion(kVersion);
    // Data of version 2 or lower has its keys as records with a "name" field; version 3 has them
    // as text. Reading one form as the other would not find the names.
    ReadSavedMaps(transfer, *this, transfer.IsVersionAtMost(2));
}

void VeltoPropertySheet::Transfer(TypeTreeBuilder& transfer)
{
    transfer.SetFieldVersion(kVersion);
    // Empty maps are enough, because the tree records the layout and not the contents. They are of
    // the stored types, so the tree describes what the writer really emits rather than the
    // in-memory maps.
    SavedMap<SavedTexEnvValue> texEnvs;
    SavedMap<float> floats;
    SavedMap<ColorRGBAf> colors;
    TransferField(transfer, "m_TexEnvs", texEnvs);
    TransferField(transfer, "m_Floats", floats);
    TransferField(transfer, "m_Colors", colors);
}

void VeltoPropertySheet::Transfer(IDRemapTransfer& transfer)
{
    // Textures are the only object references in the sheet, and the IDs are values rather than
    // keys, so the map's order is not affected.
    for (auto& entry : m_TexEnvs)
        transfer.RemapInstanceID(entry.second.m_Texture);
}

void VeltoPropertySheet::ApplyTo(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
    {
        // The check is what keeps the shader's sheet from growing, as SetFloat adds a property
        // that is not there. A float skipped here remains in the map for a later shader.
        if (sheet.FindProperty(entry.first, kShaderPropFloat) != -1)
            sheet.SetFloat(entry.first, 0, entry.second);
    }
    for (const auto& entry : m_Colors)
    {
        if (sheet.FindProperty(entry.first, kShaderPropVector) != -1)
        {
            const float value[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
            sheet.SetVector(entry.first, value, 0);
        }
    }
    for (const auto& entry : m_TexEnvs)
    {
        // A negative offset means the shader has no such texture property.
        if (sheet.FindTextureValueOffset(entry.first) < 0)
            continue;
        // A reference to something that is not (or no longer) a texture sets
        // none rather than reading a foreign object as one.
        Texture* texture =
            entry.second.m_Texture != 0 ? ObjectCast<Texture>(ResolveInstanceID(entry.second.m_Texture)) : nullptr;
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        sheet.SetTextureWithScaleOffset(entry.first, texture, scale, offset, true);
    }
}

bool VeltoPropertySheet::AddMissingFrom(const ShaderPropertySheet& defaults)
{
    bool added = false;
    // A group ends where the next one starts, so the indices from GroupStart(type) up to
    // GroupStart(type + 1) cover one type. emplace reports whether it inserted, and |= still runs
    // it when added is already true.
    for (int32_t i = defaults.GroupStart(kShaderPropFloat); i < defaults.GroupStart(kShaderPropFloat + 1); ++i)
        added |= m_Floats.emplace(defaults.NameAt(i), defaults.GetFloat(i)).second;
    constexpr uint32_t kAuxiliaryBit = 1u << 31;
    for (int32_t i = defaults.GroupStart(kShaderPropVector); i < defaults.GroupStart(kShaderPropVector + 1); ++i)
    {
        // Vectors marked by the top descriptor bit are passed over, so they do not turn into saved
        // colours of their own.
        if ((defaults.DescriptorAt(i) & kAuxiliaryBit) != 0)
            continue;
        float value[4];
        // GetVector returns a flagged colour in the user's gamma space. Copying the raw data would
        // save linear values when linear is active.
        defaults.GetVector(i, value);
        added |= m_Colors.emplace(defaults.NameAt(i), ColorRGBAf(value[0], value[1], value[2], value[3])).second;
    }
    for (int32_t i = defaults.GroupStart(kShaderPropTexture); i < defaults.GroupStart(kShaderPropTexture + 1); ++i)
    {
        const FastPropertyName name = defaults.NameAt(i);
        // A saved entry is kept whole: its scale and offset are not topped up from the defaults.
        if (m_TexEnvs.find(name) != m_TexEnvs.end())
            continue;
        // The texture value's sixth word is the index of its _ST vector,
        // relative to the start of the vector group.
        int32_t value[8] = {};
        if (defaults.OffsetAt(i) + sizeof(value) <= defaults.DataSize())
            std::memcpy(value, defaults.Data() + defaults.OffsetAt(i), sizeof(value));
        // Starts with scale 1, offset 0 and no texture. The texture stays 0 even if the shader has
        // a default one.
        VeltoTexEnv env;
        const int32_t scaleOffsetIndex = value[5];
        const int32_t vectorIndex = defaults.GroupStart(kShaderPropVector) + scaleOffsetIndex;
        // With the vector group starting at index 3, a link of 1 names vector 4, which must still
        // lie before the next group. A link of -1 leaves scale and offset at their starting
        // values.
        if (scaleOffsetIndex != -1 && scaleOffsetIndex >= 0 && vectorIndex < defaults.GroupStart(kShaderPropVector + 1))
        {
            float st[4];
            defaults.GetVector(vectorIndex, st);
            env.m_Scale = Vector2f(st[0], st[1]);
            env.m_Offset = Vector2f(st[2], st[3]);
        }
        m_TexEnvs.emplace(name, env);
        added = true;
    }
    return added;
}

void VeltoPropertySheet::MergeMissingFrom(const VeltoPropertySheet& source)
{
    // emplace leaves names that are already present alone, so the target's value wins over the
    // source's. Texture entries are likewise taken or left as a unit.
    for (const auto& entry : source.m_Floats)
        m_Floats.emplace(entry);
    for (const auto& entry : source.m_Colors)
        m_Colors.emplace(entry);
    for (const auto& entry : source.m_TexEnvs)
        m_TexEnvs.emplace(entry);
}
