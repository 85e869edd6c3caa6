// Natives of the physics script classes. The texture coordinate of a raycast
// hit is the one served so far.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/physics/MeshCollider.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
// A null or dead collider gives (0, 0), as does any collider that is not a
// mesh collider with texture coordinates.
void RaycastHitCalculateRaycastTexCoord(Vector2f* result, VeltoEngine::Object* collider, Vector2f* barycentric,
                                        Vector3f* point, int32_t faceIndex, int32_t textureCoordSet)
{
    Vector2f& output = *RequireNonNull(result);
    output = GetRaycastTextureCoord(NativeObjectOrNullTyped<Collider>(collider), *RequireNonNull(barycentric),
                                    *RequireNonNull(point), faceIndex, textureCoordSet);
}
} // namespace

void RegisterPhysicsNatives()
{
    RegisterEngineNative("VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
                         "VeltoEngine.Vector2&,VeltoEngine.Collider,VeltoEngine.Vector2&,VeltoEngine.Vector3&,"
                         "System.Int32,System.Int32",
                         &RaycastHitCalculateRaycastTexCoord);
}
