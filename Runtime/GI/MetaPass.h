#pragma once
// The albedo and emission of a GI system's surfaces in the system's own texel
// layout: the system's renderers are drawn with the "Meta" pass of their
// materials into an offscreen image laid out by their real-time light-map
// UVs, the image is read back, the gaps beside chart borders are filled from
// covered neighbours of the same chart and the image is halved. After the
// read-back the alpha byte of a texel is its coverage: non-zero where a
// renderer was drawn.
//
// The GI runtime gets this as its system albedo renderer (InstallMetaPass,
// called at module start); the files module's meta-pass capture reaches
// CaptureMetaPass through its service slot.
//
// Main thread (it draws on the current device).
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/math/Vector4.h"

class Material;
class Object;
class Shader;
struct ChartImage;
namespace ShaderLab
{
class RuntimePass;
}
namespace Enlighten
{
struct GeoGuid;
}

// One renderer of a meta-pass draw: its instance ID and its scale-offset
// inside the system's atlas (scale x, scale y, offset x, offset y). The four
// further floats are the caller's.
struct MetaPassRenderer
{
    int32_t rendererInstanceID = 0;
    Vector4f lightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    float reserved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MetaPassRenderer) == 36);

using MetaPassRendererList = dynamic_array<MetaPassRenderer>;

// Meta flags: what the Meta pass is asked to write, and which UV set places it.
enum MetaPassFlags : int32_t
{
    kMetaPassAlbedo = 1,
    kMetaPassRealtimeEmission = 2,
    kMetaPassBakedEmission = 4,
    kMetaPassBakedUVs = 8,
};

enum MetaPassMode : int32_t
{
    kMetaPassModeAlbedo = 0,
    kMetaPassModeEmission = 1,
};

// Both render width × height texels (4 bytes each, RGBA, alpha = coverage)
// of the list, post-processed (dilation passes, then downsample steps) into
// output, which must hold the final size. Albedo fails with the logged error
// "Error: Global Illumination requires a graphics device to render albedo."
// without a device or on the null device; both fail, writing nothing, when
// the render itself is not possible (no temporary render texture, the device
// refuses a frame).
bool RenderGIAlbedo(int32_t width, int32_t height, const MetaPassRendererList& renderers, uint8_t* output,
                    int32_t downsampleSteps, int32_t dilationPasses, int32_t metaFlags, bool postProcess,
                    const ChartImage* chartImage);
bool RenderGIEmission(int32_t width, int32_t height, const MetaPassRendererList& renderers, uint8_t* output,
                      int32_t downsampleSteps, int32_t dilationPasses, int32_t metaFlags, bool postProcess,
                      const ChartImage* chartImage);

// Draws the list's mesh renderers with their materials' Meta passes (the
// default material's where a material has none) into the active target. An
// entry that is not a loaded MeshRenderer with a mesh draws nothing.
void DrawMetaPassRenderers(int32_t metaFlags, const MetaPassRendererList& renderers, int32_t mode);
// The material's shader, with its last Meta pass and that pass's index in
// the active subshader (null and -1 when it has none).
Shader* FindMetaPass(Material* material, ShaderLab::RuntimePass*& pass, int32_t& passIndex);

// The frame around the draws: a temporary ARGB32 target of the image's size
// (sRGB for albedo, linear for emission), cleared, an orthographic projection
// over the unit square, the list drawn once normally and once in wireframe
// (so thin triangles still mark the texels along their edges), read back
// into the image (ARGB32). Device state (frame, target, sRGB write,
// wireframe, matrices) is as before afterwards. With swizzle the image is
// turned into RGBA byte order.
bool RenderMetaPassImage(int32_t mode, const MetaPassRendererList& renderers, int32_t metaFlags, const ImageView& image,
                         bool swizzle);

// One object drawn with its meta pass into the image (its size and format):
// the target is linear with the linear flag, else sRGB. The pass flags choose
// albedo (bit 0) or emission. With dilate, uncovered texels are filled from
// their covered neighbours after the read-back. Answers the read-back's
// result: 0 without a temporary render texture or when reading failed.
int32_t CaptureMetaPass(bool linear, Object* object, int32_t passFlags, const ImageView& image, bool dilate);

// The common tail of both renders: a plain copy without post-processing.
void StoreMetaPassImage(const ImageView& image, uint8_t* output, int32_t downsampleSteps, int32_t dilationPasses,
                        bool postProcess, const ChartImage* chartImage);
// Dilation passes, then downsample steps (width and height halved each), of
// a 4-byte-a-texel image into output. With a chart image only neighbours of
// the filled texel's chart take part; a chart image of another size than
// the image is read at the matching position.
void DilateAndDownsample(const ImageView& image, int32_t downsampleSteps, int32_t dilationPasses, uint8_t* output,
                         const ChartImage* chartImage);
// One pass: covered texels (alpha non-zero) are copied, uncovered ones get
// the coverage-weighted average of their covered neighbours (3 × 3, fewer at
// the borders) and are left alone (destination unwritten) when none is.
void DilatePass(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                const ChartImage* chartImage);
// In place: each output texel the truncated average of a 2 × 2 block, output
// rows packed at half the stride (texels). Width and height are even.
void DownsampleBox2x2(uint8_t* pixels, int32_t width, int32_t height, int32_t rowStride);
// Each 4-byte texel (b0, b1, b2, b3) becomes (b1, b2, b3, b0).
void ConvertARGBToRGBA(const ImageView& image);

// The GI runtime's system albedo renderer: the system's renderers from the
// scene mapping at twice the system's albedo size, dilated within the
// system's charts and halved into output (width × height × 4 bytes).
bool RenderGISystemAlbedo(const Enlighten::GeoGuid& systemGuid, bool emission, int32_t width, int32_t height,
                          uint8_t* output);
// Installs it as the runtime's albedo renderer and registers the meta-pass
// capture service; Uninstall undoes both.
void InstallMetaPass();
void UninstallMetaPass();
