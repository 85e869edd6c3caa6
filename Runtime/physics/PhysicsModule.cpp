/*
 * Answers the engine's physics calls by driving PhysX and by reading collider and Rigidbody
 * components. One instance lives in s_PhysicsModule: installing it publishes it in ModuleRegistry
 * and registers a mesh service, whose release and load calls share code with the module's own
 * methods. A collision goes from a two-sided report to the receiver's view of it, and from there
 * into a script object whose class layout is checked field by field. RegisterPhysicsModule merely
 * adds life-cycle callbacks, so the instance exists from the moment one of them, or a host, calls
 * InstallPhysicsModule.
 */
#include "Runtime/physics/PhysicsModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysXAdapters.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Owned here: set by InstallPhysicsModule, cleared by UninstallPhysicsModule. Null means not
// installed, which both of them and the cooked-data hook test for.
PhysicsModule* s_PhysicsModule = nullptr;

// Hands every overlapping shape to the caller and keeps none.
class PostFilteredUserCollector : public CastFilter
{
public:
    PostFilteredUserCollector(int32_t layerMask, int32_t triggerInteraction, OverlapBoxCallback callback,
                              void* userData)
        : CastFilter(physx::PxQueryHitType::eTOUCH, layerMask, triggerInteraction)
        , m_Callback(callback)
        , m_UserData(userData)
    {
    }
    // PhysX calls this for each candidate that passed the exact overlap test. Answering eNONE
    // drops the hit after the callback has seen it, so the result buffer stays empty and its size
    // puts no limit on how many shapes are reported. The callback runs in the middle of the query
    // and must not change the scene.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit& hit) override
    {
        if (m_Callback != nullptr && hit.shape != nullptr)
            m_Callback(m_UserData, static_cast<Collider*>(hit.shape->userData));
        return physx::PxQueryHitType::eNONE;
    }

private:
    OverlapBoxCallback m_Callback;
    void* m_UserData;
};

// Walks the hierarchy depth first and appends to out, a parent's colliders before those of its
// children. An inactive object is skipped for its own colliders only; the walk still goes down to
// its children, each of which is tested by itself.
void PhysicsModuleCollectColliders(GameObject& gameObject, bool includeInactive, std::vector<Velto::Component*>& out)
{
    if (includeInactive || gameObject.IsActiveInHierarchy())
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Velto::Component* component = gameObject.GetComponentAtIndex(i);
            if (IsDerivedFrom<Collider>(component))
                out.push_back(component);
        }
    }
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    for (Transform* child : transform->GetChildren())
        if (child->GetGameObject() != nullptr)
            PhysicsModuleCollectColliders(*child->GetGameObject(), includeInactive, out);
}

// Shared answer of the operations this build does not offer: it logs the operation's name, and the
// caller then returns its null or does nothing.
void PhysicsModuleRefuse(const char* operation)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "%s: capsules and height fields are not "
                    "supported by this physics build",
                    operation);
}

// The mesh's collision cache reaches cooking through these (PhysicsMeshService).
void* PhysicsModuleHookCreateMesh(Object* mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                                  uint32_t transformTypeFlags, float skinWidth)
{
    // The service passes a plain Object, so the type is checked here; an object that is not a Mesh
    // gives null instead of being cooked.
    auto* typed = ObjectCast<Mesh>(mesh);
    return typed != nullptr ? CreatePhysicsMesh(*typed, convex, inflate, transform, transformTypeFlags, skinWidth)
                            : nullptr;
}
void PhysicsModuleHookReleaseTriangleMesh(void* kitMesh)
{
    // The pointer arrives untyped and the cast is unchecked: it must be a triangle mesh, as a
    // convex mesh has its own hook. PhysX counts references, so a mesh still used by a shape
    // outlives this release.
    if (kitMesh != nullptr)
        static_cast<physx::PxTriangleMesh*>(kitMesh)->release();
}
void PhysicsModuleHookReleaseConvexMesh(void* kitMesh)
{
    if (kitMesh != nullptr)
        static_cast<physx::PxConvexMesh*>(kitMesh)->release();
}
void* PhysicsModuleHookCreateFromCooked(bool convex, const uint8_t* bytes, size_t length)
{
    // Loading needs the module instance, unlike the other hooks, so without an installed module
    // the answer is null.
    return s_PhysicsModule != nullptr ? s_PhysicsModule->CreateMeshFromCookedData(convex, bytes, length) : nullptr;
}

// The mesh collision cache's cooking, for as long as the module is installed.
class PhysicsMeshService final : public IPhysicsMeshService
{
public:
    void* CreatePhysicsMesh(Object* mesh, bool convex, bool inflate, const Matrix4x4f& transform,
                            uint32_t transformTypeFlags, float skinWidth) override
    {
        return PhysicsModuleHookCreateMesh(mesh, convex, inflate, transform, transformTypeFlags, skinWidth);
    }
    void ReleaseTriangleMesh(void* cooked) override { PhysicsModuleHookReleaseTriangleMesh(cooked); }
    void ReleaseConvexMesh(void* cooked) override { PhysicsModuleHookReleaseConvexMesh(cooked); }
    void* CreateMeshFromCookedData(bool convex, const uint8_t* bytes, size_t length) override
    {
        return PhysicsModuleHookCreateFromCooked(convex, bytes, length);
    }
};
// Registered by address and without state of its own, so one static object serves repeated
// installs and uninstalls.
PhysicsMeshService s_PhysicsMeshService;

void PhysicsModuleAfterClassRegistration(ModuleLifecycleCallbacks*)
{
    InstallPhysicsModule();
}

void PhysicsModuleAtShutdown(ModuleLifecycleCallbacks*)
{
    UninstallPhysicsModule();
}

// Takes the module's place in the one callback list for which it has no work.
void PhysicsModuleNothing(ModuleLifecycleCallbacks*) {}
} // namespace

void PhysicsModule::OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                           const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                           OverlapBoxCallback callback, void* userData)
{
    // Without a scene there is nothing to overlap, and the callback is not called at all.
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (scene == nullptr)
        return;
    PostFilteredUserCollector collector(layerMask, triggerInteraction, callback, userData);
    // One slot is enough, because the collector turns down every hit before it could be stored.
    physx::PxOverlapBufferN<1> buffer;
    physx::PxQueryFilterData filterData;
    // ePOSTFILTER is what makes PhysX call the collector's postFilter; without it the callback
    // would not run. Static and dynamic actors must both be named to be searched.
    filterData.flags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePOSTFILTER;
    scene->overlap(physx::PxBoxGeometry(ToKit(halfExtents)), ToKitPose(rotation, center), buffer, filterData,
                   &collector);
}

// Fills out for a box (type 1), a sphere (type 2) or a mesh (type 0). On false, out is left
// untouched: for null, for another kind of collider, and for a mesh collider that resolves to no
// mesh. A missing transform counts as identity rotation and unit scale.
bool PhysicsModule::GetColliderShapeData(Collider* collider, ColliderShapeData& out)
{
    if (collider == nullptr || !IsDerivedFrom<Collider>(collider))
        return false;
    GameObject* gameObject = collider->GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (auto* box = ObjectCast<BoxCollider>(collider))
    {
        out.collider = collider;
        out.type = 1;
        out.position = box->GetWorldCenter();
        out.rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
        // Reported as full edge lengths: half extents of (0.5, 1, 2) give a size of (1, 2, 4).
        out.size = box->GetScaledHalfExtents() * 2.0f;
        out.mesh = nullptr;
        return true;
    }
    if (auto* sphere = ObjectCast<SphereCollider>(collider))
    {
        const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        // A sphere stays a sphere under uneven scale by taking the largest absolute axis. Radius
        // 0.5 with scale (1, -3, 2) gives largest = 3 and a diameter of 2 * 0.5 * 3 = 3. The
        // absolute values keep mirrored scales from yielding a negative size.
        const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        const float diameter = 2.0f * std::fabs(sphere->GetRadius()) * largest;
        out.collider = collider;
        out.type = 2;
        out.position = sphere->GetWorldCenter();
        out.rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
        out.size = Vector3f(diameter, diameter, diameter);
        out.mesh = nullptr;
        return true;
    }
    if (auto* meshCollider = ObjectCast<MeshCollider>(collider))
    {
        Mesh* mesh = meshCollider->ResolveMesh();
        if (mesh == nullptr)
            return false;
        Matrix3x3f world;
        if (transform != nullptr)
            world = transform->GetWorldRotationAndScale();
        else
            world.MakeIdentity();
        out.collider = collider;
        out.type = 0;
        out.position = transform != nullptr ? transform->GetPosition() : Vector3f();
        out.rotation = transform != nullptr ? transform->GetRotation() : Quaternionf::Identity();
        out.size = Vector3f(world.Get(0, 0), world.Get(1, 1), world.Get(2, 2));
        out.mesh = mesh;
        return true;
    }
    // Capsule colliders are not part of this build.
    return false;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                           std::vector<Velto::Component*>& out)
{
    // The caller's vector may already hold entries; remembering its old length keeps the filter
    // below away from them.
    const size_t first = out.size();
    PhysicsModuleCollectColliders(gameObject, includeInactive, out);
    if (includeDisabled)
        return;
    for (size_t i = first; i < out.size();)
    {
        if (!out[i]->GetEnabled())
        {
            // The last entry fills the gap and i stays put, so the moved entry is tested next.
            // With [A, B, C] and B disabled, C moves to index 1, is checked there, and [A, C]
            // remains. The order of the results is therefore not kept once something is removed.
            out[i] = out.back();
            out.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

void PhysicsModule::SetRigidbodyState(Rigidbody* body, const RigidbodyState& state)
{
    if (body == nullptr)
        return;
    // Going through the body's setters applies their rules: velocity on frozen axes becomes zero,
    // and a rotation that is not of unit length is logged and skipped while the other three values
    // are still set.
    body->SetPosition(state.position);
    body->SetRotation(state.rotation);
    body->SetVelocity(state.velocity);
    body->SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody* body, RigidbodyState& out)
{
    // Without an actor there is no pose to read, and out keeps whatever the caller put in it.
    if (body == nullptr || body->GetActor() == nullptr)
        return;
    // Read from the actor and not from the Transform, so this is the simulated pose even where the
    // two differ.
    const physx::PxTransform pose = body->GetActor()->getGlobalPose();
    out.position = FromKit(pose.p);
    out.rotation = FromKit(pose.q);
    out.velocity = body->GetVelocity();
    out.angularVelocity = body->GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody* body)
{
    return body != nullptr ? body->GetVelocity() : Vector3f();
}

Vector3f PhysicsModule::GetGravity()
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Without a manager the answer is the same default that Rigidbody::ApplyRootMotion falls back
    // to; keep the two equal.
    return manager != nullptr ? manager->m_Gravity : Vector3f(0.0f, -9.81f, 0.0f);
}

bool PhysicsModule::IsRigidbodyKinematic(Rigidbody* body)
{
    return body != nullptr && body->GetIsKinematic();
}

void PhysicsModule::SetCapsuleHeight(Collider*, float)
{
    PhysicsModuleRefuse("SetCapsuleHeight");
}

// Turns the report to face its receiver, so that the body and collider named are those of the
// other side. With receiverSide 0 and a relative velocity of (2, 0, 0), the result names the
// second body, carries (-2, 0, 0) and keeps the contact normals. For the other side the velocity
// is kept and the normals are negated.
CollisionData PhysicsModule::ConvertCollisionData(const CollisionReport& report)
{
    CollisionData data;
    const bool firstReceives = report.receiverSide == 0;
    data.impulse = report.impulse;
    data.rigidbody = firstReceives ? report.secondBody : report.firstBody;
    data.collider = firstReceives ? report.secondCollider : report.firstCollider;
    data.relativeVelocity = firstReceives ? -report.relativeVelocity : report.relativeVelocity;
    for (const ContactPointNode& node : report.contacts)
    {
        CollisionContactData contact;
        contact.point = node.point;
        contact.separation = node.separation;
        // The IDs swap together with the normal, so "this" is the receiver in each contact. A
        // missing collider is written as ID 0.
        Collider* self = firstReceives ? node.first : node.second;
        Collider* other = firstReceives ? node.second : node.first;
        contact.normal = firstReceives ? node.normal : -node.normal;
        contact.thisColliderInstanceID = self != nullptr ? self->GetInstanceID() : 0;
        contact.otherColliderInstanceID = other != nullptr ? other->GetInstanceID() : 0;
        data.contacts.push_back(contact);
    }
    return data;
}

namespace
{
// Writes size bytes at the named field of a script object; false when the
// class has no such field of that size (a reference field is one word).
bool PhysicsModuleWriteScriptField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name,
                                   const void* value, int32_t size, bool isValue)
{
    ScriptingFieldPtr field = FieldByName(klass, name);
    ScriptingClassPtr fieldClass = field != nullptr ? ClassFromType(FieldType(field)) : nullptr;
    const int32_t offset = field != nullptr ? FieldOffset(field) : -1;
    // The field must be of the expected kind, and a value field must also have exactly the
    // expected size. Without these checks the copy below could overwrite neighbouring fields of a
    // script class laid out differently.
    if (offset < 0 || fieldClass == nullptr || ClassIsValueType(fieldClass) != isValue ||
        (isValue && ClassValueSize(fieldClass) != size))
        return false;
    // The offset counts from the start of the object, header included, so it is added to the
    // object's address as it is. For a reference field, value points at the pointer to store and
    // not at the object itself.
    std::memcpy(reinterpret_cast<uint8_t*>(object) + offset, value, static_cast<size_t>(size));
    return true;
}

// The contact points as a script ContactPoint array (elements of 36 bytes:
// point, normal, this and the other collider's instance IDs, separation), or
// null when the image has no ContactPoint of that layout (logged once).
ScriptingArrayPtr PhysicsModuleContactArray(const std::vector<CollisionContactData>& contacts,
                                            ScriptingClassPtr contactClass)
{
    // Three floats each for point and normal, two IDs and the separation: 12 + 12 + 4 + 4 + 4 =
    // 36.
    constexpr int32_t kContactSize = 36;
    // A value's fields are placed as in a boxed value, after the object header.
    constexpr int32_t kBoxedHeader = 16;
    struct Place
    {
        const char* name;
        int32_t size;
        int32_t offset;
    };
    // The order of these rows must match that of the values array further down, as the copy loop
    // pairs them by index.
    Place places[] = {{"m_Point", 12, -1},
                      {"m_Normal", 12, -1},
                      {"m_ThisColliderInstanceID", 4, -1},
                      {"m_OtherColliderInstanceID", 4, -1},
                      {"m_Separation", 4, -1}};
    bool fits =
        contactClass != nullptr && ClassIsValueType(contactClass) && ClassValueSize(contactClass) == kContactSize;
    // Looks up where each field really lies, so the script struct may order its fields freely.
    // Once one field fails, fits stays false and the remaining lookups are skipped.
    for (Place& place : places)
    {
        ScriptingFieldPtr field = fits ? FieldByName(contactClass, place.name) : nullptr;
        ScriptingClassPtr fieldClass = field != nullptr ? ClassFromType(FieldType(field)) : nullptr;
        // A field reported at offset 28 lies 28 - 16 = 12 bytes into an array element, since
        // elements carry no header.
        place.offset = field != nullptr ? FieldOffset(field) - kBoxedHeader : -1;
        fits = fits && fieldClass != nullptr && ClassValueSize(fieldClass) == place.size && place.offset >= 0 &&
               place.offset + place.size <= kContactSize;
    }
    if (!fits)
    {
        static bool s_Logged = false;
        // A missing class is an accepted case and passes silently; a class with the wrong layout
        // is worth the message.
        if (contactClass != nullptr && !s_Logged)
        {
            s_Logged = true;
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "ConvertCollision: the script class ContactPoint does not have the engine's fields");
        }
        return nullptr;
    }
    ScriptingArrayPtr array = NewScriptArray(contactClass, kContactSize, contacts.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < contacts.size(); ++i)
    {
        auto* element = static_cast<uint8_t*>(ArrayElementAddress(array, i, kContactSize));
        const CollisionContactData& contact = contacts[i];
        const void* values[] = {&contact.point, &contact.normal, &contact.thisColliderInstanceID,
                                &contact.otherColliderInstanceID, &contact.separation};
        for (size_t field = 0; field < std::size(places); ++field)
            std::memcpy(element + places[field].offset, values[field], static_cast<size_t>(places[field].size));
    }
    return array;
}
} // namespace

// The script Collision the receiving side's message carries: the other side's
// body and collider (as wrappers), the relative velocity as that side sees it
// and the contact points (none when the image has no ContactPoint class).
void* PhysicsModule::ConvertCollision(const CollisionReport& report)
{
    const PhysicsScriptingClasses* classes = PhysicsScriptingClassesInstance();
    ScriptingClassPtr klass = classes != nullptr ? classes->collision : nullptr;
    if (klass == nullptr)
        return nullptr;
    const CollisionData data = ConvertCollisionData(report);
    ScriptingObjectPtr collision = NewScriptObject(klass);
    if (collision == nullptr)
        return nullptr;
    // Each wrapper is written as soon as it exists, so the collision keeps it
    // reachable while the next one is made.
    bool fits = PhysicsModuleWriteScriptField(collision, klass, "m_FirstVector", &data.impulse, 12, true) &&
                PhysicsModuleWriteScriptField(collision, klass, "m_RelativeVelocity", &data.relativeVelocity, 12, true);
    // A failed step turns fits false, which skips all later wrappers and writes and leads to the
    // error below.
    const ScriptingObjectPtr body = fits ? ScriptWrapperOf(data.rigidbody) : nullptr;
    fits = fits && PhysicsModuleWriteScriptField(collision, klass, "m_Rigidbody", &body, sizeof(body), false);
    const ScriptingObjectPtr collider = fits ? ScriptWrapperOf(data.collider) : nullptr;
    fits = fits && PhysicsModuleWriteScriptField(collision, klass, "m_Collider", &collider, sizeof(collider), false);
    // Null here is not a failure: with no contacts, or no usable ContactPoint class, m_Contacts is
    // not written and the collision is still delivered.
    const ScriptingArrayPtr contacts =
        fits && !data.contacts.empty() ? PhysicsModuleContactArray(data.contacts, classes->contactPoint) : nullptr;
    fits = fits && (contacts == nullptr ||
                    PhysicsModuleWriteScriptField(collision, klass, "m_Contacts", &contacts, sizeof(contacts), false));
    if (!fits)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "ConvertCollision: the script class Collision does not have the engine's fields");
        return nullptr;
    }
    return collision;
}

int32_t PhysicsModule::GetColliderMaterial(Collider* collider)
{
    return collider != nullptr ? collider->GetMaterial() : 0;
}

int32_t PhysicsModule::GetMeshColliderMesh(Collider* meshCollider)
{
    auto* typed = ObjectCast<MeshCollider>(meshCollider);
    // Zero stands for "no mesh" and is also the answer for a collider of another kind.
    return typed != nullptr ? typed->GetSharedMesh() : 0;
}

// The form the mesh's shared collision meshes take: identity, no inflation.
void* PhysicsModule::CreatePhysicsMesh(Mesh* mesh, bool convex)
{
    if (mesh == nullptr)
        return nullptr;
    Matrix4x4f identity;
    identity.MakeIdentity();
    // The leading :: is required, as the member of the same name would otherwise hide the free
    // function.
    return ::CreatePhysicsMesh(*mesh, convex, false, identity, 0, 0.0f);
}

bool PhysicsModule::CookMeshToBuffer(Mesh* mesh, bool convex, std::vector<uint8_t>& out)
{
    if (mesh == nullptr)
    {
        // Emptying the buffer keeps a caller from taking bytes of an earlier cook for this result.
        out.clear();
        return false;
    }
    return ::CookMeshToBuffer(*mesh, convex, false, false, out);
}

void PhysicsModule::ReleaseKitObject(void* kitObject)
{
    // Null is accepted quietly; any other object is refused with a logged error and is not
    // released.
    if (kitObject != nullptr)
        PhysicsModuleRefuse("ReleaseKitObject");
}

void* PhysicsModule::CreateHeightField(const void*)
{
    PhysicsModuleRefuse("CreateHeightField");
    return nullptr;
}

void PhysicsModule::ReleaseTriangleMesh(void* kitMesh)
{
    PhysicsModuleHookReleaseTriangleMesh(kitMesh);
}

void PhysicsModule::ReleaseConvexMesh(void* kitMesh)
{
    PhysicsModuleHookReleaseConvexMesh(kitMesh);
}

// Cooked bytes come from files: the kit bounds and checks them and answers
// null for damaged data.
void* PhysicsModule::CreateMeshFromCookedData(bool convex, const void* data, size_t length)
{
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    // The stream takes a 32-bit length. A length of 4294967296 would become 0 in the cast below,
    // so longer data is refused.
    if (physics == nullptr || length > UINT32_MAX)
        return nullptr;
    MemoryStream stream(data, static_cast<uint32_t>(length), kMemPhysics);
    // The flag must match the way the data was cooked, since the two kinds of mesh have different
    // formats and different release functions.
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

// Pairs with the global operator new, so memory from AllocateLabeled must not be passed here.
void PhysicsModule::FreeMemory(void* pointer)
{
    if (pointer != nullptr)
        ::operator delete(pointer);
}

void InstallPhysicsModule()
{
    // A second install keeps the existing instance, so calling this directly and through the
    // life-cycle callback does no harm.
    if (s_PhysicsModule != nullptr)
        return;
    void* memory = AllocateLabeled(sizeof(PhysicsModule), alignof(PhysicsModule), kMemPhysics, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    // The instance is stored before the mesh service is registered, because the service reaches it
    // through this pointer.
    s_PhysicsModule = new (memory) PhysicsModule();
    ModuleRegistry::SetPhysics(s_PhysicsModule);
    PhysicsMeshServiceSlot().Register(&s_PhysicsMeshService);
}

void UninstallPhysicsModule()
{
    if (s_PhysicsModule == nullptr)
        return;
    // The registry is cleared only while it still names this instance, so a replacement set by
    // someone else stays.
    if (ModuleRegistry::Physics() == s_PhysicsModule)
        ModuleRegistry::SetPhysics(nullptr);
    // The service goes before the instance is destroyed, so no mesh can ask for cooking through a
    // dead module. The memory came from AllocateLabeled, hence the explicit destructor call and
    // FreeLabeled with the same label.
    PhysicsMeshServiceSlot().Unregister(&s_PhysicsMeshService);
    s_PhysicsModule->~PhysicsModule();
    FreeLabeled(s_PhysicsModule, kMemPhysics);
    s_PhysicsModule = nullptr;
}

void RegisterPhysicsModule()
{
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&PhysicsModuleAfterClassRegistration);
    block->lists[2].Register(&PhysicsModuleAtShutdown);
    block->lists[1].Register(&PhysicsModuleNothing);
}
