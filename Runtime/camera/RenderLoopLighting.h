#pragma once
// Lighting state operations the render loops share with the other drawers
// (line and trail renderers, shadow casters): the subshader a replacement
// shader uses for an object, and the world matrix with its front-face winding.
// Any thread that owns the device it draws with.
#include <cstdint>
#include <utility>
#include <vector>

class GfxDevice;
class Matrix4x4f;
class Shader;

struct ReplacementShaderSelection
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

// Sorted by tag: an object's tag values (a material's overrides).
using ShaderTagValueCache = std::vector<std::pair<int32_t, int32_t>>;

// Without a replacement shader, the object shader's active subshader; else
// the replacement subshader for the cached tag value (0 when absent).
int32_t FindReplacementSubShader(Shader* objectShader, const ReplacementShaderSelection& replacement,
                                 const ShaderTagValueCache* cache);
// No replacement shader: the object's active subshader. Tag not positive: 0.
// Value not positive: the object shader's active subshader's value; still not
// positive: -1. Else the first replacement subshader with that value, or -1.
int32_t FindReplacementSubShaderForTag(Shader* objectShader, Shader* replacementShader, int32_t tag, int32_t value);

// The device's world matrix; the odd-negative-scale bit of the transform type
// turns the front-face winding.
void SetWorldMatrixAndWinding(const Matrix4x4f& worldMatrix, int32_t transformType);
// The same on a given device (drawers handed their device).
void SetWorldMatrixAndWinding(GfxDevice& device, const Matrix4x4f& worldMatrix, int32_t transformType);
