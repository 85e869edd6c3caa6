// The texture operations of ShaderPropertySheet. They live with the textures
// because they read Texture objects, which the device module may not link.
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/Texture.h"

namespace
{
// Flag on the descriptor of a vector that belongs to a texture. SetTextureAuxiliary sets it, and
// CopyAuxiliaryVectorFrom carries it over to the other sheet.
constexpr uint32_t kSheetTextureAuxiliaryBit = 1u << 31;
constexpr uint32_t kSheetTextureGammaBit = 1u << 30;
// The position in this array is the "which" number used throughout: 0 for _ST, 1 for _TexelSize, 2
// for _HDR. SheetTextureAuxiliaryField maps the same numbers to the record's index fields, so both
// must change together.
const char* const kSheetTextureSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
const float kSheetTextureIdentityST[4] = {1, 1, 0, 0};
// Stands in the _TexelSize vector when no texture is assigned: a texel of 1 by 1 and a size of 1
// by 1.
const float kSheetTextureUnitTexel[4] = {1, 1, 1, 1};
const float kSheetTextureNoHDR[4] = {1, 1, 0, 0};

// Used only for the text of the mismatch error. A value outside 0 to 6 gives "unknown" and does
// not index the array.
const char* SheetTextureDimensionName(int32_t dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension <= 6 ? kNames[dimension] : "unknown";
}

// Returns a reference so that one helper serves both reading and writing the link. A caller
// holding a const record has to copy it first. A number other than 0 or 1 selects the HDR link.
int32_t& SheetTextureAuxiliaryField(TexturePropertyValue& value, int32_t which)
{
    return which == 0 ? value.scaleOffsetIndex : which == 1 ? value.texelSizeIndex : value.hdrDecodeIndex;
}
} // namespace

// The id and dimension are stored before the check, and a mismatch is only logged, so the new
// values stay in place either way. This changes just the local record; callers must copy it back
// into m_Data.
void TexturePropertyValue::Assign(int32_t id, int32_t dim, int32_t stereo, FastPropertyName name)
{
    textureID = id;
    dimension = dim;
    // Clearing with id 0 and dimension 0 is not reported, whatever was declared. Assigning
    // dimension 4 to a property declared as 2 logs a cubemap texture against a 2D property.
    if ((id != 0 || dim != 0) && declaredDimension != kTexDimAny && dim != declaredDimension)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Error assigning %s texture to %s texture property '%s': Dimensions must match",
                        SheetTextureDimensionName(dim), SheetTextureDimensionName(declaredDimension),
                        FastPropertyName::GetName(name));
    }
    stereoUsage = stereo;
}

// Gives a copy of the record, not a pointer into m_Data, so it stays usable when the data moves
// but goes stale once the record is rewritten. An offset outside the data, such as the -1 of a
// failed lookup, yields a default-constructed record.
TexturePropertyValue ShaderPropertySheet::GetTextureValue(int32_t offset) const
{
    TexturePropertyValue value;
    // The sign is tested before the cast, because a negative offset turned into size_t could wrap
    // round in the addition and pass the size test.
    if (offset >= 0 && size_t(offset) + sizeof(value) <= m_Data.size())
        std::memcpy(&value, m_Data.data() + offset, sizeof(value));
    return value;
}

// Follows the link in the texture record instead of looking the vector up by name. When it returns
// false, out is untouched, so a caller can fill it with defaults beforehand, as
// SetTextureScaleOffsetComponent does.
bool ShaderPropertySheet::GetTextureAuxiliary(int32_t offset, const char* suffix, float out[4]) const
{
    const TexturePropertyValue value = GetTextureValue(offset);
    int32_t which = -1;
    for (int32_t i = 0; i < 3; ++i)
    {
        if (std::strcmp(suffix, kSheetTextureSuffixes[i]) == 0)
            which = i;
    }
    if (which < 0)
        return false;
    TexturePropertyValue copy = value;
    const int32_t index = SheetTextureAuxiliaryField(copy, which);
    // Links count from the start of the vector group, which runs from m_GroupStart[1] up to but
    // not including m_GroupStart[2]. A negative link means no vector is attached.
    if (index < 0 || m_GroupStart[1] + index >= m_GroupStart[2])
        return false;
    std::memcpy(out, m_Data.data() + OffsetAt(m_GroupStart[1] + index), 16);
    return true;
}

// Writes one of the three vectors of a texture, creating and linking it on first use. The offset
// must be that of an existing texture record: it is used for writing without a check, so the
// callers reject negative offsets first.
void ShaderPropertySheet::SetTextureAuxiliary(int32_t offset, FastPropertyName name, int32_t which,
                                              const float value[4])
{
    TexturePropertyValue texture = GetTextureValue(offset);
    int32_t index = SheetTextureAuxiliaryField(texture, which);
    // An index copied in from another sheet may not fit this one; it is then
    // found again by name.
    if (index >= 0 && m_GroupStart[1] + index >= m_GroupStart[2])
        index = -1;
    // The vector's name is the texture's name plus the suffix, so "_MainTex" with which 1 becomes
    // "_MainTex_TexelSize". A vector already present under that name is reused.
    if (index < 0)
    {
        const std::string auxiliaryText = std::string(FastPropertyName::GetName(name)) + kSheetTextureSuffixes[which];
        FastPropertyName auxiliary;
        FastPropertyName::Intern(auxiliary, auxiliaryText.c_str());
        const int32_t added = FindOrAddProperty(auxiliary, kShaderPropVector, 1, 0);
        // Without room for a vector the value is dropped silently and the texture record keeps its
        // old link.
        if (added < 0)
            return;
        m_Descriptors[added] |= kSheetTextureAuxiliaryBit;
        // The link is stored relative to the group: with the vector group starting at 5, property
        // 7 is stored as 2. It therefore still holds when the start of the group shifts.
        index = added - m_GroupStart[1];
        // The data may have moved; the texture's own offset has not.
        texture = GetTextureValue(offset);
        SheetTextureAuxiliaryField(texture, which) = index;
        std::memcpy(m_Data.data() + offset, &texture, sizeof(texture));
    }
    // Reached for old and new links alike. The address is worked out only here, after any property
    // has been added, because adding one can move the data.
    std::memcpy(m_Data.data() + OffsetAt(m_GroupStart[1] + index), value, 16);
}

// Adds a bare texture record and returns its byte offset, not its property index. It does not look
// for an existing property of that name, so callers search first, and it creates none of the three
// vectors.
int32_t ShaderPropertySheet::AddTexturePropertyFresh(FastPropertyName name)
{
    const int32_t index = AddProperty(name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    const TexturePropertyValue fresh;
    const int32_t offset = static_cast<int32_t>(OffsetAt(index));
    std::memcpy(m_Data.data() + offset, &fresh, sizeof(fresh));
    return offset;
}

// Builds a complete texture property: the record, then the declaration's dimension and default
// name, then the three vectors with neutral values. Without a declaration the record keeps its
// default-constructed settings.
int32_t ShaderPropertySheet::AddTextureProperty(FastPropertyName name, const TexturePropertyDeclaration* declaration)
{
    const int32_t offset = AddTexturePropertyFresh(name);
    if (offset < 0)
        return -1;
    if (declaration != nullptr)
    {
        TexturePropertyValue value = GetTextureValue(offset);
        value.declaredDimension = declaration->m_TexDim;
        if (declaration->m_DefaultName != nullptr)
        {
            FastPropertyName defaultName;
            FastPropertyName::Intern(defaultName, declaration->m_DefaultName);
            value.defaultTextureName = defaultName.index;
        }
        // The record must be back in the data before the vectors are set. SetTextureAuxiliary
        // reads it again to store each link, and writing this local copy later would wipe those
        // links out.
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
    }
    SetTextureAuxiliary(offset, name, 0, kSheetTextureIdentityST);
    SetTextureAuxiliary(offset, name, 1, kSheetTextureUnitTexel);
    const Vector4f hdr = GetHDRDecodeValues(0, 0);
    const float hdrValues[4] = {hdr.x, hdr.y, hdr.z, hdr.w};
    SetTextureAuxiliary(offset, name, 2, hdrValues);
    return offset;
}

// Returns -1 when the property is missing and cannot be added; its callers, or the methods they
// pass the offset to, check for that.
int32_t ShaderPropertySheet::GetOrAddTextureProperty(FastPropertyName name)
{
    const int32_t offset = FindTextureValueOffset(name);
    return offset >= 0 ? offset : AddTextureProperty(name, nullptr);
}

void ShaderPropertySheet::SetTexture(FastPropertyName name, Texture* texture)
{
    SetTextureAt(GetOrAddTextureProperty(name), name, texture, true);
}

// Stores the texture's identity, then refreshes the texel size and HDR vectors. The _ST vector is
// left alone, so scale and offset survive a change of texture.
void ShaderPropertySheet::SetTextureAt(int32_t offset, FastPropertyName name, Texture* texture, bool useStoredIdentity)
{
    if (offset < 0)
        return;
    TexturePropertyValue value = GetTextureValue(offset);
    // A null texture clears the identity but keeps the property, with its declared dimension and
    // links, and resets both vectors to neutral values.
    if (texture == nullptr)
    {
        value.Assign(0, 0, 0, name);
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
        SetTextureAuxiliary(offset, name, 1, kSheetTextureUnitTexel);
        SetTextureAuxiliary(offset, name, 2, kSheetTextureNoHDR);
        return;
    }
    // The flag picks the id and the size as a pair: the stored id goes with the GPU size, the
    // other id with the data size.
    const int32_t id = useStoredIdentity ? texture->GetStoredTextureID() : texture->GetTextureID();
    value.Assign(id, texture->GetDimension(), texture->GetStereoUsage(), name);
    std::memcpy(m_Data.data() + offset, &value, sizeof(value));
    const Vector2f texel = texture->GetTexelSize();
    const int32_t width = useStoredIdentity ? texture->GetGPUWidth() : texture->GetDataWidth();
    const int32_t height = useStoredIdentity ? texture->GetGPUHeight() : texture->GetDataHeight();
    // The layout is texel width, texel height, width, height; a 256 by 128 texture puts 256 and
    // 128 in the last two components.
    const float texelSize[4] = {texel.x, texel.y, static_cast<float>(width), static_cast<float>(height)};
    SetTextureAuxiliary(offset, name, 1, texelSize);
    const Vector4f hdr = GetHDRDecodeValues(texture->GetLightmapFormat(), texture->GetActiveTextureColorSpace());
    const float hdrValues[4] = {hdr.x, hdr.y, hdr.z, hdr.w};
    SetTextureAuxiliary(offset, name, 2, hdrValues);
}

// One lookup serves both steps. The offset remains good although SetTextureAt may add vectors, and
// both steps ignore a negative one.
void ShaderPropertySheet::SetTextureWithScaleOffset(FastPropertyName name, Texture* texture, const float scale[2],
                                                    const float offset[2], bool useStoredIdentity)
{
    const int32_t at = GetOrAddTextureProperty(name);
    SetTextureAt(at, name, texture, useStoredIdentity);
    SetScaleOffset(at, name, scale[0], scale[1], offset[0], offset[1]);
}

void ShaderPropertySheet::SetTextureScaleOffset(FastPropertyName name, const float scale[2], const float offset[2])
{
    SetScaleOffset(GetOrAddTextureProperty(name), name, scale[0], scale[1], offset[0], offset[1]);
}

// Changes one of scale x, scale y, offset x, offset y, numbered 0 to 3, by reading all four and
// writing them back. With (2, 2, 0, 0) stored, component 2 set to 0.5 gives (2, 2, 0.5, 0). A bad
// component returns before a property is added.
void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int32_t at = GetOrAddTextureProperty(name);
    if (at < 0)
        return;
    // These values remain when the texture has no _ST vector yet, so the other three components
    // start out neutral.
    float current[4] = {1, 1, 0, 0};
    GetTextureAuxiliary(at, "_ST", current);
    current[component] = value;
    SetScaleOffset(at, name, current[0], current[1], current[2], current[3]);
}

void ShaderPropertySheet::SetScaleOffset(int32_t offset, FastPropertyName name, float sx, float sy, float ox, float oy)
{
    if (offset < 0)
        return;
    // Scale snaps to exactly 1 only when both parts are that close: (1.0000005, 1) becomes (1, 1),
    // while (1.0000005, 2) is kept as it is. The offset pair below snaps to 0 in the same way.
    if (std::fabs(sx - 1.0f) <= 1e-6f && std::fabs(sy - 1.0f) <= 1e-6f)
        sx = sy = 1.0f;
    if (std::fabs(ox) <= 1e-6f && std::fabs(oy) <= 1e-6f)
        ox = oy = 0.0f;
    const float st[4] = {sx, sy, ox, oy};
    SetTextureAuxiliary(offset, name, 0, st);
}

// Changes only the identity. A property added here has no vectors, and those of an existing one
// keep their values, unlike in SetTextureByIDWithSize.
void ShaderPropertySheet::SetTextureByID(FastPropertyName name, int32_t textureID, int32_t dimension,
                                         int32_t stereoUsage)
{
    int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
        offset = AddTexturePropertyFresh(name);
    if (offset < 0)
        return;
    TexturePropertyValue value = GetTextureValue(offset);
    value.Assign(textureID, dimension, stereoUsage, name);
    std::memcpy(m_Data.data() + offset, &value, sizeof(value));
}

// For a texture known only by id: it is taken as 2D without stereo use, and the size comes from
// the caller. Id 0 clears the property and ignores the sizes passed. The HDR vector is neutral in
// both cases.
void ShaderPropertySheet::SetTextureByIDWithSize(FastPropertyName name, int32_t textureID, int32_t width,
                                                 int32_t height, float texelWidth, float texelHeight)
{
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    TexturePropertyValue value = GetTextureValue(offset);
    if (textureID != 0)
    {
        value.Assign(textureID, kTexDim2D, 0, name);
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
        const float texel[4] = {texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)};
        SetTextureAuxiliary(offset, name, 1, texel);
    }
    else
    {
        value.Assign(0, 0, 0, name);
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
        SetTextureAuxiliary(offset, name, 1, kSheetTextureUnitTexel);
    }
    SetTextureAuxiliary(offset, name, 2, kSheetTextureNoHDR);
}

// Takes texel size and HDR values from info as they are. A null info and an info with texture id 0
// both clear the property.
void ShaderPropertySheet::SetTextureFromInfo(FastPropertyName name, const TexturePropertyInfo* info)
{
    const int32_t offset = GetOrAddTextureProperty(name);
    if (offset < 0)
        return;
    TexturePropertyValue value = GetTextureValue(offset);
    if (info != nullptr && info->textureID != 0)
    {
        value.Assign(info->textureID, info->dimension, info->stereoUsage, name);
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
        SetTextureAuxiliary(offset, name, 1, info->texelSize);
        SetTextureAuxiliary(offset, name, 2, info->hdrDecode);
        return;
    }
    value.Assign(0, 0, 0, name);
    std::memcpy(m_Data.data() + offset, &value, sizeof(value));
    SetTextureAuxiliary(offset, name, 1, kSheetTextureUnitTexel);
    SetTextureAuxiliary(offset, name, 2, kSheetTextureNoHDR);
}

// Replaces the whole record, declared dimension and vector links included. It bypasses Assign, so
// no dimension mismatch is reported.
void ShaderPropertySheet::SetTextureValue(FastPropertyName name, const TexturePropertyValue& value)
{
    int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
        offset = AddTexturePropertyFresh(name);
    if (offset >= 0)
        std::memcpy(m_Data.data() + offset, &value, sizeof(value));
}

// Copies the record and the vectors linked to it. A name the source lacks leaves this sheet
// unchanged.
void ShaderPropertySheet::CopyTexturePropertyFrom(const ShaderPropertySheet& source, FastPropertyName name)
{
    const int32_t sourceOffset = source.FindTextureValueOffset(name);
    if (sourceOffset < 0)
        return;
    const TexturePropertyValue from = source.GetTextureValue(sourceOffset);
    int32_t offset = FindTextureValueOffset(name);
    if (offset < 0)
        offset = AddTexturePropertyFresh(name);
    if (offset < 0)
        return;
    TexturePropertyValue value = from;
    // The links are positions in the source's vector group and mean nothing here. They are cut,
    // and SetTextureAuxiliary links the copied vectors again by name when it next writes them.
    value.scaleOffsetIndex = value.texelSizeIndex = value.hdrDecodeIndex = -1;
    std::memcpy(m_Data.data() + offset, &value, sizeof(value));
    for (int32_t which = 0; which < 3; ++which)
    {
        TexturePropertyValue copy = from;
        const int32_t index = SheetTextureAuxiliaryField(copy, which);
        if (index >= 0 && source.m_GroupStart[1] + index < source.m_GroupStart[2])
            CopyAuxiliaryVectorFrom(source, source.m_GroupStart[1] + index);
    }
}

// Carries a vector over by name, since its position can differ between the two sheets.
void ShaderPropertySheet::CopyAuxiliaryVectorFrom(const ShaderPropertySheet& source, int32_t sourceIndex)
{
    if (sourceIndex < source.m_GroupStart[1] || sourceIndex >= source.m_GroupStart[2])
        return;
    float value[4];
    std::memcpy(value, source.m_Data.data() + source.OffsetAt(sourceIndex), 16);
    const FastPropertyName name = source.NameAt(sourceIndex);
    SetVector(name, value, 0);
    const int32_t index = FindProperty(name, kShaderPropVector);
    if (index < 0)
        return;
    // SetVector is given only the value, so the two flags are added afterwards. The rest of the
    // descriptor stays this sheet's own, and flags already set are not cleared.
    m_Descriptors[index] |= source.m_Descriptors[sourceIndex] & (kSheetTextureGammaBit | kSheetTextureAuxiliaryBit);
}
