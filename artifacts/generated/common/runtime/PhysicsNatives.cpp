// Natives of the physics script classes: the scene's ray queries, the
// texture coordinate of a raycast hit, a collider's body and trigger flag, a
// box collider's size, a sphere collider's radius and a body's angular
// velocity.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cmath>
#include <vector>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
// The ray of a script query with its direction made unit length; false for a
// direction not longer than 1e-5 (or not a number), which never reaches the
// physics scene. No physics module answers as an empty scene.
bool PhysicsNativesRay(const Vector3f& origin, const Vector3f& direction, PhysicsRay& ray)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 1e-5f) || ModuleRegistry::Raycast() == nullptr)
        return false;
    ray.origin = origin;
    ray.direction = Vector3f(direction.x / length, direction.y / length, direction.z / length);
    return true;
}

// The engine's hit as script code sees it: the collider slot holds the
// collider's wrapper (null stays null).
void RaycastHitToScript(const RaycastHit& from, VeltoEngine::RaycastHit& to)
{
    to.m_Point = VeltoEngine::Vector3(from.point.x, from.point.y, from.point.z);
    to.m_Normal = VeltoEngine::Vector3(from.normal.x, from.normal.y, from.normal.z);
    to.m_FaceID = from.triangleIndex;
    to.m_Distance = from.distance;
    to.m_UV = VeltoEngine::Vector2(from.textureCoord.x, from.textureCoord.y);
    to.m_Collider = Ref<VeltoEngine::Collider>::FromObject(
        from.collider != nullptr ? ScriptWrapperOf(static_cast<::Object*>(from.collider)) : nullptr);
}

// A new script array of the hits as script code sees them; null without the
// element class.
Array<VeltoEngine::RaycastHit>* RaycastHitsToScriptArray(const std::vector<RaycastHit>& found)
{
    const PhysicsScriptingClasses* classes = PhysicsScriptingClassesInstance();
    auto* hits = static_cast<Array<VeltoEngine::RaycastHit>*>(NewScriptArray(
        classes != nullptr ? classes->raycastHit : nullptr, sizeof(VeltoEngine::RaycastHit), found.size()));
    if (hits == nullptr)
        return nullptr;
    for (size_t i = 0; i < found.size(); ++i)
        RaycastHitToScript(found[i], (*hits)[static_cast<int32_t>(i)]);
    return hits;
}

int32_t PhysicsInternalRaycast(Vector3f* origin, Vector3f* direction, VeltoEngine::RaycastHit* hit, float maxDistance,
                               int32_t layerMask, int32_t triggers)
{
    VeltoEngine::RaycastHit& output = *RequireNonNull(hit);
    // A miss leaves no stale collider behind.
    output.m_Collider = nullptr;
    PhysicsRay ray;
    if (!PhysicsNativesRay(*RequireNonNull(origin), *RequireNonNull(direction), ray))
        return ScriptBooleanResult(false);
    RaycastHit found;
    if (!ModuleRegistry::Raycast()->Raycast(ray, layerMask, triggers, found, maxDistance))
        return ScriptBooleanResult(false);
    RaycastHitToScript(found, output);
    return ScriptBooleanResult(true);
}

int32_t PhysicsInternalRaycastTest(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t layerMask,
                                   int32_t triggers)
{
    PhysicsRay ray;
    if (!PhysicsNativesRay(*RequireNonNull(origin), *RequireNonNull(direction), ray))
        return ScriptBooleanResult(false);
    RaycastHit found;
    return ScriptBooleanResult(ModuleRegistry::Raycast()->Raycast(ray, layerMask, triggers, found, maxDistance));
}

// The element class comes from the physics class cache; without it the
// array routine gets no class and there is no array (null).
Array<VeltoEngine::RaycastHit>* PhysicsRaycastAll(Vector3f* origin, Vector3f* direction, float maxDistance,
                                                  int32_t layerMask, int32_t triggers)
{
    // Reused between calls: the array is made from it before anything else
    // can query.
    static std::vector<RaycastHit> s_Found;
    s_Found.clear();
    PhysicsRay ray;
    if (PhysicsNativesRay(*RequireNonNull(origin), *RequireNonNull(direction), ray))
        ModuleRegistry::Raycast()->RaycastAll(ray, layerMask, triggers, s_Found, maxDistance);
    return RaycastHitsToScriptArray(s_Found);
}

// One collider's own shape against the ray, whatever its layer and the rest
// of the scene: screens find which of their buttons a press is on this way.
// A dead collider raises as every component native does; a collider not in a
// physics scene yet has no shape and is never hit.
int32_t ColliderInternalRaycast(VeltoEngine::Collider* self, VeltoEngine::Ray* ray, VeltoEngine::RaycastHit* hit,
                                float maxDistance)
{
    const ::Collider* collider = NativeObjectOrThrow<::Collider>(static_cast<const ambrel::EngineObjectWrapper*>(self));
    const VeltoEngine::Ray& query = *RequireNonNull(ray);
    VeltoEngine::RaycastHit& output = *RequireNonNull(hit);
    output.m_Collider = nullptr;
    const Vector3f direction(query.m_Direction.x, query.m_Direction.y, query.m_Direction.z);
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 1e-5f))
        return ScriptBooleanResult(false);
    PhysicsRay physicsRay;
    physicsRay.origin = Vector3f(query.m_Origin.x, query.m_Origin.y, query.m_Origin.z);
    physicsRay.direction = Vector3f(direction.x / length, direction.y / length, direction.z / length);
    RaycastHit found;
    if (!collider->Raycast(physicsRay, maxDistance, found))
        return ScriptBooleanResult(false);
    RaycastHitToScript(found, output);
    return ScriptBooleanResult(true);
}

// A null or dead collider gives (0, 0), as does any collider that is not a
// mesh collider with texture coordinates.
void RaycastHitCalculateRaycastTexCoord(Vector2f* result, VeltoEngine::Object* collider, Vector2f* barycentric,
                                        Vector3f* point, int32_t faceIndex, int32_t textureCoordSet)
{
    Vector2f& output = *RequireNonNull(result);
    output = GetRaycastTextureCoord(NativeObjectOrNullTyped<Collider>(collider), *RequireNonNull(barycentric),
                                    *RequireNonNull(point), faceIndex, textureCoordSet);
}
// The body the collider moves with (its own object's or a parent's); null
// for a static collider. A dead collider raises as every component native does.
VeltoEngine::Rigidbody* ColliderGetAttachedRigidbody(VeltoEngine::Collider* self)
{
    ::Rigidbody* body =
        NativeObjectOrThrow<::Collider>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetAttachedRigidbody();
    return WrapperAs<VeltoEngine::Rigidbody>(ScriptWrapperOf(static_cast<::Object*>(body)));
}

// The trigger flag as stored on the collider: a collider not in a physics
// scene yet keeps it for its shape. A dead collider raises as every
// component native does.
int32_t ColliderGetIsTrigger(VeltoEngine::Collider* self)
{
    return ScriptBooleanResult(
        NativeObjectOrThrow<::Collider>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetIsTrigger());
}

void ColliderSetIsTrigger(VeltoEngine::Collider* self, int32_t trigger)
{
    NativeObjectOrThrow<::Collider>(static_cast<const ambrel::EngineObjectWrapper*>(self))
        ->SetIsTrigger(ScriptBoolean(trigger));
}

// The size in the object's own space, before the transform's scale.
void BoxColliderGetSize(VeltoEngine::BoxCollider* self, Vector3f* size)
{
    *RequireNonNull(size) =
        NativeObjectOrThrow<::BoxCollider>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetSize();
}

// The radius in the object's own space, before the transform's scale.
float SphereColliderGetRadius(VeltoEngine::SphereCollider* self)
{
    return NativeObjectOrThrow<::SphereCollider>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetRadius();
}

void SphereColliderSetRadius(VeltoEngine::SphereCollider* self, float radius)
{
    NativeObjectOrThrow<::SphereCollider>(static_cast<const ambrel::EngineObjectWrapper*>(self))->SetRadius(radius);
}

// In world space, radians per second. A body not in a physics scene yet
// reads zero and keeps none; frozen rotation axes stay zero.
void RigidbodyGetAngularVelocity(VeltoEngine::Rigidbody* self, Vector3f* value)
{
    *RequireNonNull(value) =
        NativeObjectOrThrow<::Rigidbody>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetAngularVelocity();
}

void RigidbodySetAngularVelocity(VeltoEngine::Rigidbody* self, Vector3f* value)
{
    NativeObjectOrThrow<::Rigidbody>(static_cast<const ambrel::EngineObjectWrapper*>(self))
        ->SetAngularVelocity(*RequireNonNull(value));
}
} // namespace

void RegisterPhysicsNatives()
{
    RegisterEngineNative("VeltoEngine.Collider::get_attachedRigidbody", "", &ColliderGetAttachedRigidbody);
    RegisterEngineNative("VeltoEngine.Collider::get_isTrigger", "", &ColliderGetIsTrigger);
    RegisterEngineNative("VeltoEngine.Collider::set_isTrigger", "System.Boolean", &ColliderSetIsTrigger);
    RegisterEngineNative("VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast",
                         "VeltoEngine.Collider,VeltoEngine.Ray&,VeltoEngine.RaycastHit&,System.Single",
                         &ColliderInternalRaycast);
    RegisterEngineNative("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,VeltoEngine.RaycastHit&,System.Single,System.Int32,"
                         "VeltoEngine.QueryTriggerInteraction",
                         &PhysicsInternalRaycast);
    RegisterEngineNative("VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,System.Int32,"
                         "VeltoEngine.QueryTriggerInteraction",
                         &PhysicsInternalRaycastTest);
    RegisterEngineNative("VeltoEngine.Physics::INTERNAL_CALL_RaycastAll",
                         "VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,System.Int32,"
                         "VeltoEngine.QueryTriggerInteraction",
                         &PhysicsRaycastAll);
    RegisterEngineNative("VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
                         "VeltoEngine.Vector2&,VeltoEngine.Collider,VeltoEngine.Vector2&,VeltoEngine.Vector3&,"
                         "System.Int32,System.Int32",
                         &RaycastHitCalculateRaycastTexCoord);
    RegisterEngineNative("VeltoEngine.BoxCollider::INTERNAL_get_size", "VeltoEngine.Vector3&", &BoxColliderGetSize);
    RegisterEngineNative("VeltoEngine.SphereCollider::get_radius", "", &SphereColliderGetRadius);
    RegisterEngineNative("VeltoEngine.SphereCollider::set_radius", "System.Single", &SphereColliderSetRadius);
    RegisterEngineNative("VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity", "VeltoEngine.Vector3&",
                         &RigidbodyGetAngularVelocity);
    RegisterEngineNative("VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity", "VeltoEngine.Vector3&",
                         &RigidbodySetAngularVelocity);
}
