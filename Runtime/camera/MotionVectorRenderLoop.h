#pragma once
// Motion vectors: after the opaque phase and the skybox, a camera whose depth
// texture mode asks for depth and motion vectors gets a screen-sized texture
// of per-pixel motion, "_CameraMotionVectorsTexture": a full-screen pass
// derives the camera's own motion from depth, then the opaque objects that
// moved (or that ask to be drawn) draw their motion on top. The object pass
// is a small job loop: its items are sorted on a worker and drawn through the
// device's job operation, each job with its own pass-context copy.
#include <cstdint>
#include <vector>

#include "Runtime/math/Matrix4x4.h"

class Camera;
class RenderLoopContext;
class Shader;
class SharedMaterialData;
struct RenderObjectRecord;
namespace ShaderLab
{
class RuntimePass;
}

// Motion-vector modes of a renderer (bits 10-11 of its node's flags).
enum MotionVectorMode : uint32_t
{
    kMotionVectorCameraOnly = 0,
    kMotionVectorPerObject = 1,
    kMotionVectorForceZero = 2,
};
inline constexpr uint32_t kMotionVectorModeShift = 10;

struct MotionVectorItem
{
    const SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ShaderLab::RuntimePass* pass = nullptr;
    int32_t passIndex = 0;
    int32_t subShader = -1;
    int32_t object = 0; // the record's position in the loop's copy
    Matrix4x4f previousVP;
    Matrix4x4f previousM;
    Matrix4x4f nonJitteredVP;
};

struct MotionVectorRenderLoop
{
    RenderLoopContext* context = nullptr;
    std::vector<RenderObjectRecord> objects;
    std::vector<MotionVectorItem> items;
    // One reference held while the loop lives.
    SharedMaterialData* builtinMaterial = nullptr;
};

// The shader setting is on, its shader resolves and is supported, and the
// device renders to colour format 13.
bool MotionVectorsSupported();
// Called by the render-path driver after the skybox.
void RenderMotionVectors(RenderLoopContext& context);
// a before b: sorting value, render queue, top 8 bits of the sort key
// (unsigned, ascending); static-batch key, sort key, canvas order
// (descending); object index.
bool CompareMotionVectorItems(const MotionVectorItem& a, const MotionVectorItem& b, const MotionVectorRenderLoop& loop);
// The camera's projection in the device's form times its world-to-camera
// matrix.
Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera);
// Which items the object pass draws for these records (the built-in pass is
// the fallback for objects whose shader has no motion-vector pass).
void CollectMotionVectorItems(MotionVectorRenderLoop& loop, Shader* builtinShader, ShaderLab::RuntimePass* builtinPass,
                              int32_t builtinPassIndex, int32_t builtinSubShader, const Matrix4x4f& previousVP,
                              const Matrix4x4f& nonJitteredVP);
// Draws the items (first, end) of the loop; the per-draw values as the
// object pass sets them.
void DrawMotionVectorItems(MotionVectorRenderLoop& loop, uint32_t first, uint32_t end);
