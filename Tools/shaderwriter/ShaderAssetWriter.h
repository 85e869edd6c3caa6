#pragma once
// The shader-asset writer: makes the stored data of a Shader object with
// compiled programs, which the engine's own write never produces (it stores
// empty program tables). Used by tests for fixtures and by the content builder.
//
// Input: a description of the shader (its parsed form without programs:
// properties, subshaders, passes with render state and tags, names) and, per
// normal pass, one combined GLSL ES text whose stages sit in "#ifdef VERTEX"
// and "#ifdef FRAGMENT" blocks, with the keyword sets of its variants.
//
// Output: the object's data in native byte order, in the field order of the
// Shader's transfer: name, parsed form, the five platform tables, the
// dependencies and the baked flag (always set). For each compiler platform
// (9 for OpenGL ES 3 programs of type 4, 5 for OpenGL ES 2 programs of type 5)
// every variant gives a vertex and a fragment entry: the text behind a version
// line and one "#define" per keyword, the vertex attributes it uses as channel
// bindings, and its uniforms as parameters. Each platform's entries form one
// LZ4-compressed block. Output is deterministic.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/Shader.h"

struct ShaderAssetPassSource
{
    size_t subShaderIndex = 0;
    size_t passIndex = 0;
    core::string glsl;
    // One keyword set per variant; an empty set is the variant without keywords.
    std::vector<std::vector<core::string>> variants;
};

struct ShaderAssetDescription
{
    core::string name;
    // Programs and name tables are filled by the writer.
    SerializedShader shader;
    std::vector<ShaderAssetPassSource> passes;
    // Shaders the fallback and UsePass lines may name, by shader name.
    std::map<core::string, PPtr<Shader>> knownShaders;
};

struct ShaderAssetPlatform
{
    ShaderCompilerPlatform platform;
    GpuProgramType programType;
    const char* versionLine;
};

inline constexpr ShaderAssetPlatform kShaderAssetPlatforms[] = {
    {ShaderCompilerPlatform::OpenGLES3x, GpuProgramType::GLES3, "#version 300 es\n"},
    {ShaderCompilerPlatform::OpenGLES20, GpuProgramType::GLES, "#version 100\n"},
};

// False (logged) when a pass source names a pass that does not exist or the
// compressor is unavailable.
bool WriteShaderAsset(ShaderAssetDescription& description, dynamic_array<uint8_t>& objectData);

// The dependencies the writer stores: the fallback and each UsePass target
// that knownShaders names, in that order, each once.
void CollectShaderAssetDependencies(const ShaderAssetDescription& description,
                                    dynamic_array<PPtr<Shader>>& dependencies);
