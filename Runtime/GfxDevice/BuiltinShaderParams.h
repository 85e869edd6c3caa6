#pragma once
// The engine's built-in shader parameters: per-camera, per-light and per-frame
// vectors, matrices and texture slots every device keeps by value, the names
// shaders know them by, and the one process-wide name index that turns a name
// into a built-in slot. The index is built once at start-up (or on first use)
// and read without locks afterwards.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"

inline constexpr int32_t kBuiltinVectorCount = 114;
inline constexpr int32_t kBuiltinMatrixCount = 19;
inline constexpr int32_t kBuiltinTextureCount = 23;
inline constexpr int32_t kBuiltinObjectMatrixCount = 6;

enum BuiltinVectorParam : int32_t
{
    kShaderVecLightPosition0 = 8,
    kShaderVecLightAtten0 = 24,
    kShaderVecProjectionParams = 38,
    kShaderVecStereoScaleOffset = 112,
};

enum BuiltinMatrixParam : int32_t
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
};

enum BuiltinObjectMatrix : int32_t
{
    kObjectMatrixObjectToWorld = 0,
    kObjectMatrixWorldToObject = 1,
};

struct BuiltinVector4
{
    float x = 0, y = 0, z = 0, w = 0;
};

struct BuiltinTextureSlot
{
    int32_t values[5] = {0, 0, 1, 0, -1};
};

struct BuiltinShaderState
{
    BuiltinShaderState() { Reset(); }
    void Reset();

    BuiltinVector4 vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureSlot textures[kBuiltinTextureCount];
};

// Index to name; out-of-range indices give "<noninit>".
const char* BuiltinVectorName(int32_t index);
const char* BuiltinMatrixName(int32_t index);
const char* BuiltinTextureName(int32_t index);
const char* BuiltinObjectMatrixName(int32_t index);

// The name index of the built-in tables, aliases and array names. Build is
// idempotent; the lookups build it on first use, so they never fail for want
// of start-up order. Not safe against a concurrent Destroy.
namespace BuiltinParamNameIndex
{
void Build();
void Destroy();
bool IsBuilt();
} // namespace BuiltinParamNameIndex

bool FindBuiltinVector(const char* name, int32_t& index);
bool FindBuiltinMatrix(const char* name, int32_t& index);
bool FindBuiltinTexture(const char* name, int32_t& index);
bool FindBuiltinObjectMatrix(const char* name, int32_t& index);
// 1 except at the first index of an array name.
int32_t BuiltinVectorArraySize(int32_t index);
int32_t BuiltinMatrixArraySize(int32_t index);
