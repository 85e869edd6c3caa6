/*
 * Plain value types that form the top of the stored shader tree. A SerializedShader owns its
 * properties and subshaders by value, so copying one copies everything below it.
 */
#pragma once
// The parsed form of a stored shader: its declared properties, subshaders,
// names and name-level dependencies (the records below it are in
// SerializedPass.h and SerializedProgram.h).
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/shaders/SerializedPass.h"

enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

inline constexpr uint32_t kSerializedPropertyGammaFlag = 0x20;

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;
};

// The record has room for both a numeric and a texture default whatever its type, so m_Type has to
// be consulted to know which applies.
struct SerializedProperty
{
    core::string m_Name;
    core::string m_Description;
    std::vector<core::string> m_Attributes;
    // A plain integer rather than the enum, so it can hold values outside SerializedPropertyType.
    int32_t m_Type = 0;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;
};

struct SerializedProperties
{
    std::vector<SerializedProperty> m_Props;
};

struct SerializedShaderDependency
{
    core::string from;
    core::string to;
};

struct SerializedShader
{
    SerializedProperties m_PropInfo;
    std::vector<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    std::vector<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
};
