#pragma once
// What the halo and lens-flare draws share: their vertices (position,
// colour bytes, first texture coordinate; channel mask 13, 24 bytes) are in
// view space, so the device's view and world matrices are identity while
// they draw, and both convert colour bytes between sRGB and linear.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/math/Matrix4x4.h"

class GfxDevice;
class Material;
struct BuiltinShaderSettings;

inline constexpr uint32_t kFxVertexChannels = 13; // position, colour, first texture coordinate

// Saves the device's view and world matrices, sets both to identity, and
// restores them when it ends.
class FxViewSpaceDrawScope
{
public:
    explicit FxViewSpaceDrawScope(GfxDevice& device);
    ~FxViewSpaceDrawScope();
    FxViewSpaceDrawScope(const FxViewSpaceDrawScope&) = delete;
    FxViewSpaceDrawScope& operator=(const FxViewSpaceDrawScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_World;
};

// Draws the range of the chunk with the channels the applied pass reads,
// through the static vertex format of channel mask 13.
void DrawFxChunk(GfxDevice& device, const DynamicVBOChunkHandle& chunk, uint32_t channels,
                 const DynamicVBODrawRange& range);

uint8_t SRGBByteToLinearByte(uint8_t value);

// The material of a built-in feature's shader setting, made on first use and
// kept by instance ID (a destroyed one is made again). Null while the
// setting's shader does not resolve or has fewer passes than asked.
Material* GetBuiltinFeatureMaterial(const BuiltinShaderSettings& setting, int32_t& materialID, int32_t minimumPasses);
