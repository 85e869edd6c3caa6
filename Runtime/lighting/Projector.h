#pragma once
// Projector rendering: a projector throws its material onto the renderers in
// its frustum. For the camera being rendered each registered projector adds
// one custom render node that draws its receiving nodes again with the
// projector's material. The projector component is not part of the game, so
// projectors are plain records a caller registers. Main thread (the node's
// draw runs where the render loop draws).
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"

class Material;
class RenderNodeQueue;
class SharedMaterialData;

struct ProjectorRecord
{
    uint32_t layer = 0;
    float nearClip = 0.1f;
    float farClip = 100.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    bool orthographic = false;
    float orthographicSize = 2.0f;
    uint32_t ignoreLayers = 0;
    Material* material = nullptr;
    // The projector transform's world-to-local matrix without scale.
    Matrix4x4f worldToLocal;
};

struct ProjectorMatrices
{
    // "_Projector", "_ProjectorDistance", "_ProjectorClip", the frustum.
    Matrix4x4f projector;
    Matrix4x4f distance;
    Matrix4x4f clip;
    Matrix4x4f frustum;
};

void ComputeProjectorProjection(const ProjectorRecord& projector, Matrix4x4f& out);
void ComputeProjectorMatrices(const ProjectorRecord& projector, ProjectorMatrices& out);

// Appends the projector's custom node (drawing every receiving node of the
// queue); false and no node when the material is missing, the current camera
// does not render the projector's layer or renders with a replacement
// shader, or no node lies in the frustum.
bool AddProjectorRenderNode(ProjectorRecord& projector, RenderNodeQueue& queue);

// Registers projectors with the camera registry's render-node preparation.
void RegisterProjectorRendering();
