#pragma once
// Skybox drawing: a camera that clears with the skybox draws the render
// settings' skybox material around itself before the scene, as six textured
// cube faces (a shader of exactly six passes, one per face: +z, -z, +x, -x,
// +y, -y) or as a unit sphere that the shader colours by direction (any other
// shader). The sky sits at ten times the far plane under a projection with an
// infinite far plane, so it is never clipped; the sun's direction and colour
// and a black ambient reach its passes.
//
// The cube and sphere vertex buffers are made on first use for the current
// device and released by ReleaseSkyboxBuffers (engine shutdown). Main thread
// (or the thread that owns the device); the lazy creation is not guarded.
//
// A camera's game object may carry its own sky: an enabled Skybox component
// whose material is set is cleared with and drawn instead of the render
// settings' skybox material.
#include <cstdint>
#include <vector>

#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/TransferField.h"

class Camera;
class GfxDevice;
class Material;

// A camera's own sky material. Stored form: the behaviour's fields, then
// "m_CustomSkybox" (a material reference).
class Skybox : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Skybox, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 45;

    Skybox(MemoryLabel label, ObjectCreationMode mode);
    ~Skybox() override;

    PPtr<Material> m_CustomSkybox;

protected:
    // The cameras look the component up when they clear: no manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The component's material, null when it names none or a missing one.
Material* GetSkyboxComponentMaterial(const Skybox& skybox);
// The sky a camera clears with and draws: its game object's enabled Skybox
// component's material when that has one, else the active scene's render
// settings' skybox material (null without either).
Material* FindCameraSkyboxMaterial(const Camera& camera);

// Nothing for a null material or without a device.
void DrawSkybox(Material* material, Camera& camera);
// _WorldSpaceLightPos0, _LightColor0 (black without a sun, or while a
// reflection probe renders), no vertex lights and zero ambient SH.
void SetupSkyboxLighting(GfxDevice& device);
void DrawSkyboxCubeFace(Material& material, int32_t face);
void DrawSkyboxSphere(Material& material);
void ReleaseSkyboxBuffers();

// The sphere's triangle list before it becomes a vertex buffer: three
// subdivisions of the octahedron (512 triangles), then two refinements of
// the band around the horizon.
void BuildSkyboxSphereTriangles(std::vector<Vector3f>& vertices, int32_t refinements = 2);

// The "Skybox" owner service of the cameras; RegisterLightingServices
// registers it.
void RegisterSkyboxService();
void UnregisterSkyboxService();
