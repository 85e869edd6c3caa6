#pragma once
// ShaderPropertySheet: a typed bag of shader property values addressed by
// FastPropertyName. Properties are grouped by type (float, vector, matrix,
// texture, buffer) in three flat arrays: names, descriptors (byte offset in
// bits 0-19, array size in bits 20-29, gamma flag bit 30, auxiliary bit 31)
// and one data buffer. Offsets never change once assigned; a property whose
// data would start past the 20-bit offset range is refused with an error.
//
// Reference counted; built on one thread and read-only once shared. Texture
// values and their auxiliary vectors are set by the textures owner.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/Matrix4x4.h"

enum ShaderPropertyType : int32_t
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
};

inline constexpr int32_t kShaderPropertyMaxArraySize = 1023;

class Texture;

// The value of a texture property (32 bytes). The auxiliary indices name the
// property's _ST, _TexelSize and _HDR vectors relative to the start of the
// vector group, -1 until they exist.
struct TexturePropertyValue
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t declaredDimension = 1;
    int32_t stereoUsage = 0;
    int32_t defaultTextureName = -1;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrDecodeIndex = -1;

    // Stores the texture; a dimension that differs from a declared one is
    // logged and stored anyway (the device refuses to bind it).
    void Assign(int32_t id, int32_t dim, int32_t stereo, FastPropertyName name);
};
static_assert(sizeof(TexturePropertyValue) == 32);

// What a shader declares for a texture property: its dimension and the name
// of its default texture ("white", "bump", ...; null for none).
struct TexturePropertyDeclaration
{
    int32_t m_TexDim = 1;
    const char* m_DefaultName = nullptr;
};

// A texture as a render loop describes it without a Texture object.
struct TexturePropertyInfo
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t stereoUsage = 0;
    float texelSize[4] = {1, 1, 1, 1};
    float hdrDecode[4] = {1, 1, 0, 0};
};
inline constexpr uint32_t kShaderPropertyOffsetMask = 0xFFFFFu;

class ShaderPropertySheet : public ThreadSharedObject
{
public:
    ShaderPropertySheet() = default;
    ShaderPropertySheet(const ShaderPropertySheet& other);
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;

    static int32_t ElementSize(int32_t type);

    void Clear();
    void ReserveProperties(size_t count);
    void ReserveData(size_t bytes);

    int32_t FindProperty(FastPropertyName name, int32_t type) const;
    bool HasProperty(FastPropertyName name) const;
    int32_t FindFloatValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropFloat); }
    int32_t FindVectorValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropVector); }
    int32_t FindMatrixValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropMatrix); }
    int32_t FindTextureValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropTexture); }
    int32_t FindBufferValueOffset(FastPropertyName name) const { return FindValueOffset(name, kShaderPropBuffer); }

    // -1 (and logged) when the data would start past the offset range.
    int32_t AddProperty(FastPropertyName name, int32_t type, int32_t arraySize);
    int32_t FindOrAddProperty(FastPropertyName name, int32_t type, int32_t arraySize, uint32_t flags);
    void AddArrayProperty(FastPropertyName name, int32_t type, int32_t count);

    void SetFloat(FastPropertyName name, uint32_t flags, float value);
    void SetVector(FastPropertyName name, const float value[4], uint32_t flags);
    // Writes one component (0..3) of a vector: the others keep their stored
    // values, or start from defaultValue (a colour when flags bit 0 is set)
    // when the sheet has no such vector. An out-of-range component is ignored.
    void SetVectorComponent(FastPropertyName name, int32_t component, const float defaultValue[4], uint32_t flags,
                            float value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value, uint32_t flags);
    void SetBuffer(FastPropertyName name, int32_t handle, uint32_t flags);
    // Copies count elements (zeros without a source); answers the index or -1.
    int32_t SetArray(FastPropertyName name, int32_t type, const void* source, int32_t count);
    float GetFloat(int32_t index) const;
    void GetVector(int32_t index, float out[4]) const;

    void ComputeHashes();

    // The properties, their data and hashes as one block, for a copy made on
    // another thread. ReadSerialized refuses (false, sheet left empty) a block
    // that does not describe a sheet whole.
    void AppendSerialized(std::vector<uint8_t>& out) const;
    bool ReadSerialized(const void* block, size_t size);

    // Texture operations. They read Texture objects, so they are defined with
    // the textures (ShaderPropertySheetTextures.cpp in Runtime/graphics);
    // callers link that module.
    int32_t GetOrAddTextureProperty(FastPropertyName name);
    int32_t AddTextureProperty(FastPropertyName name, const TexturePropertyDeclaration* declaration);
    void SetTexture(FastPropertyName name, Texture* texture);
    void SetTextureAt(int32_t offset, FastPropertyName name, Texture* texture, bool useStoredIdentity);
    void SetTextureWithScaleOffset(FastPropertyName name, Texture* texture, const float scale[2], const float offset[2],
                                   bool useStoredIdentity);
    void SetTextureScaleOffset(FastPropertyName name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int32_t component, float value);
    void SetScaleOffset(int32_t offset, FastPropertyName name, float sx, float sy, float ox, float oy);
    void SetTextureByID(FastPropertyName name, int32_t textureID, int32_t dimension, int32_t stereoUsage);
    void SetTextureByIDWithSize(FastPropertyName name, int32_t textureID, int32_t width, int32_t height,
                                float texelWidth, float texelHeight);
    void SetTextureFromInfo(FastPropertyName name, const TexturePropertyInfo* info);
    void SetTextureValue(FastPropertyName name, const TexturePropertyValue& value);
    void CopyTexturePropertyFrom(const ShaderPropertySheet& source, FastPropertyName name);
    void CopyAuxiliaryVectorFrom(const ShaderPropertySheet& source, int32_t sourceIndex);
    // The value at a texture property's data offset.
    TexturePropertyValue GetTextureValue(int32_t offset) const;
    // The named auxiliary vector of the texture property at offset (suffix
    // "_ST", "_TexelSize" or "_HDR"); false when it does not exist.
    bool GetTextureAuxiliary(int32_t offset, const char* suffix, float out[4]) const;

    int32_t GroupStart(int32_t type) const { return m_GroupStart[type]; }
    int32_t PropertyCount() const { return m_GroupStart[5]; }
    FastPropertyName NameAt(int32_t index) const { return FastPropertyName::FromIndex(m_Names[index]); }
    uint32_t DescriptorAt(int32_t index) const { return m_Descriptors[index]; }
    int32_t ArraySizeAt(int32_t index) const { return static_cast<int32_t>((m_Descriptors[index] >> 20) & 0x3FF); }
    uint32_t OffsetAt(int32_t index) const { return m_Descriptors[index] & kShaderPropertyOffsetMask; }
    const uint8_t* Data() const { return m_Data.data(); }
    uint8_t* Data() { return m_Data.data(); }
    size_t DataSize() const { return m_Data.size(); }
    uint32_t ContentHash() const { return m_ContentHash; }
    uint32_t LayoutHash() const { return m_LayoutHash; }

protected:
    // The dynamic sheet (shaders module) merges its pending entries into
    // these arrays directly.
    int32_t FindValueOffset(FastPropertyName name, int32_t type) const;
    void SetTextureAuxiliary(int32_t offset, FastPropertyName name, int32_t which, const float value[4]);
    int32_t AddTexturePropertyFresh(FastPropertyName name);

    int32_t m_GroupStart[6] = {};
    std::vector<int32_t> m_Names;
    std::vector<uint32_t> m_Descriptors;
    std::vector<uint8_t> m_Data;
    uint32_t m_ContentHash = 0;
    uint32_t m_LayoutHash = 0;
};

// The project's colour space for gamma-flagged values: an owner service.
// Owner: Runtime/services (the player settings' class start-up). The null
// object answers -1, no settings, which converts nothing (the answer without a
// project, so it logs nothing).
class IShaderColorSpaceService
{
public:
    // 1 linear, 0 gamma; -1 without settings.
    virtual int32_t GetActiveColorSpace() = 0;

protected:
    ~IShaderColorSpaceService() = default;
};
OwnerServiceSlot<IShaderColorSpaceService>& ShaderColorSpaceServiceSlot();
// True when the colour-space service answers linear (colour values convert).
bool ShaderPropertySheetProjectIsLinear();
float GammaToLinearChannel(float value);
float LinearToGammaChannel(float value);
