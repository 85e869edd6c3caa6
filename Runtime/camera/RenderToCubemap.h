#pragma once
// Cube textures from cameras: a camera rendered into the six faces of a cube
// (Camera::RenderToCubemap, in RenderToCubemap.cpp), two cubes blended into a
// third, and a cube render texture's blurred mip chain built in slices a
// caller may spread over frames and finally remapped to a rough-to-glossy
// series. The shared "Hidden/CubeBlend", "Hidden/CubeCopy" and
// "Hidden/CubeBlur" materials are made on first use and kept. Main thread.
#include <cstdint>
#include <vector>

class GfxDevice;
class Material;
class RenderTexture;
class Texture;

// The rows of the view rotation that looks out of cube face 0..5 (+X, -X,
// +Y, -Y, +Z, -Z); the camera looks down its negative z axis.
extern const float kCubeFaceRotations[6][3][3];
// The direction at each corner (0,0), (0,1), (1,1), (1,0) of a face quad.
extern const float kCubeFaceCorners[6][4][3];

// Makes the destination's mip and face active, clears colour when the device
// asks render targets to be cleared first, and draws the face quad at the
// depth with the corner directions as texture coordinates.
void DrawCubeFace(GfxDevice& device, RenderTexture* destination, int32_t mip, int32_t face, float depth,
                  uint32_t channels);

// Blends A and B with the factor (clamped to 0..1) into every face and mip of
// the destination; false only when "Hidden/CubeBlend" is missing.
bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float factor);

// One face draw of the mip filter: the destination (0 A, 1 B), its mip and
// face, the material (0 copy, 1 blur), the source cube and "_Level".
struct CubeFilterDraw
{
    int32_t destination = 0;
    int32_t mip = 0;
    int32_t face = 0;
    int32_t material = 0;
    int32_t source = 0;
    float level = 0.0f;
    float texel = 0.0f;
};

struct CubeFilterPlan
{
    std::vector<CubeFilterDraw> draws;
    // 1 when the cube is complete (face-mask bit 5), else 0.
    int32_t result = 0;
    // Trilinear filtering goes on B after the chain was gathered into it.
    bool trilinearB = false;
};

// The draws CubemapFilterMips makes for a cube of the width. sameCube: A and
// B are one texture. Mips are unsigned; the largest value has no upper bound.
CubeFilterPlan PlanCubemapFilterMips(int32_t width, bool sameCube, uint32_t flags, uint32_t faceMask, uint32_t firstMip,
                                     uint32_t lastMip, bool finalPass);

// -1 when a texture is null or a shader is missing; else 1 when the cube is
// complete, 0 when not.
int32_t CubemapFilterMips(RenderTexture* a, RenderTexture* b, uint32_t flags, uint32_t faceMask, uint32_t firstMip,
                          uint32_t lastMip, bool finalPass);

// Drops the shared materials (clean-up and tests).
void ForgetCubemapMaterials();
