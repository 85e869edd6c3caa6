#pragma once
// The middle layer of a stored shader: subshaders of passes, each pass with its
// kind, render state, up to five stage programs, the names a use pass or grab
// pass needs, its tags and its name table. Render-state values are constants or
// references to a material property (a FastPropertyName, -1 for none); tags are
// IDs of the shader tag registry.
//
// A pass's name table maps every name its programs use (parameters and
// keywords alike) to an index. BuildNameTable recomputes it from the records'
// name texts and keyword sets before a pass is written; ResolveNameTable
// restores the texts and keyword sets after it is read, so keyword sets always
// use the running process's numbering.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/shaders/SerializedProgram.h"
#include "Runtime/shaders/ShaderTags.h"

struct SerializedShaderFloatValue
{
    float val = 0.0f;
    FastPropertyName name;
};

struct SerializedShaderVectorValue
{
    SerializedShaderFloatValue x, y, z, w;
    FastPropertyName name;
};

struct SerializedShaderRTBlendState
{
    SerializedShaderFloatValue srcBlend{1.0f, {}};
    SerializedShaderFloatValue destBlend{0.0f, {}};
    SerializedShaderFloatValue srcBlendAlpha{1.0f, {}};
    SerializedShaderFloatValue destBlendAlpha{0.0f, {}};
    SerializedShaderFloatValue blendOp{0.0f, {}};
    SerializedShaderFloatValue blendOpAlpha{0.0f, {}};
    SerializedShaderFloatValue colMask{15.0f, {}};
};

struct SerializedStencilOp
{
    SerializedShaderFloatValue pass, fail, zFail, comp;
};

// Tag name ID to tag value ID.
struct SerializedTagMap
{
    std::map<int32_t, int32_t> tags;
};

struct SerializedShaderState
{
    static constexpr int16_t kVersion = 2;

    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int32_t fogMode = 0;
    int32_t gpuProgramID = 0;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
    bool lighting = false;
};

enum SerializedPassType : int32_t
{
    kSerializedPassNormal = 0,
    kSerializedPassUse = 1,
    kSerializedPassGrab = 2,
};

inline constexpr int32_t kSerializedProgramSlots = 6;

struct SerializedPass
{
    // Name text to index, ordered byte-wise.
    std::map<core::string, int32_t, TagTextLess> m_NameIndices;
    int32_t m_Type = kSerializedPassNormal;
    SerializedShaderState m_State;
    uint32_t m_ProgramMask = 0;
    // Slot 0 is never stored; 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
    SerializedProgram m_Programs[kSerializedProgramSlots];
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;

    bool HasProgram(int32_t slot) const { return (m_ProgramMask >> slot) & 1u; }

    void BuildNameTable();
    void ResolveNameTable();
};

struct SerializedSubShader
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};
