/*
 * Carries ray casts, collider and rigid body properties and sprite queries from the script classes
 * to engine natives, and describes these classes to the runtime. A bridge method keeps a
 * function-local static call object built from the managed signature; booleans and enums cross as
 * int32_t, while vectors, rects and hit records cross by address. The Raycast overloads of Physics
 * funnel into two internal methods, one that only answers yes or no and one that also fills a hit.
 * From a hit or a collision, the accessors then work back from the stored collider to a body,
 * transform or game object. DescribePhysicsClasses registers the types and so brings the
 * DescribeClass members into play.
 */
#include "Scripts/VeltoEngine/Physics.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Coroutine.h"
#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
namespace
{
// Value types cross by address; the copies keep the caller's values intact.
using PhysicsRaycastTestCall = int32_t(Vector3f*, Vector3f*, float, int32_t, int32_t);
using PhysicsRaycastCall = int32_t(Vector3f*, Vector3f*, RaycastHit*, float, int32_t, int32_t);
using PhysicsRaycastAllCall = Array<RaycastHit>*(Vector3f*, Vector3f*, float, int32_t, int32_t);

// Lazily walks a contact array, boxing one contact per step because the enumerator hands out
// objects rather than structs. The array reference is taken by value so that the coroutine frame
// holds its own copy; a reference parameter could dangle once the caller has returned.
Ref<System::Collections::IEnumerator> PhysicsEnumerateContacts(Ref<Array<ContactPoint>> contacts)
{
    // The length is read again at each resumption. An empty array ends the walk without yielding,
    // but a null one must be turned away before this point, as GetContactEnumerator does.
    for (int32_t i = 0; i < contacts->get_Length(); ++i)
        co_yield BoxValueOf((*contacts)[i]);
}
} // namespace

// ---- RaycastHit ----

Ref<Rigidbody> RaycastHit::GetRigidbody() const
{
    // The body is not stored in the hit but asked of the collider on each call, so the answer
    // reflects the attachment at the time of asking. The Exists test comes first because a hit can
    // carry no collider.
    if (VeltoEngine::Object::Exists(m_Collider))
        return m_Collider->get_attachedRigidbody();
    // No collider gives a null body, which GetTransform relies on to move on to its next choice.
    return nullptr;
}

Ref<Transform> RaycastHit::GetTransform() const
{
    // The body takes precedence over the collider: when a collider is attached to a body on
    // another object, the answer is that body's transform and not the collider's own. The body is
    // fetched once and kept, so the test and the use see the same reference.
    Ref<Rigidbody> body = GetRigidbody();
    if (VeltoEngine::Object::Exists(body))
        return body->get_transform();
    if (VeltoEngine::Object::Exists(m_Collider))
        return m_Collider->get_transform();
    // Reached when neither a body nor a collider exists, so callers have to be ready for null.
    return nullptr;
}

Vector2 RaycastHit::GetTextureCoord() const
{
    // The stored m_UV is an input here, not the finished texture coordinate: the native combines
    // it with the collider, hit point and face index. The work is repeated on every call, as
    // nothing is cached in the hit.
    return CalculateRaycastTexCoord(m_Collider, m_UV, m_Point, m_FaceID, 0);
}

// The native returns nothing and writes its result through the first pointer, ahead of the
// arguments that the managed signature lists in the same order. The collider goes over as a raw
// pointer without an Exists test.
Vector2 RaycastHit::CalculateRaycastTexCoord(Ref<Collider> collider, Vector2 uv, Vector3 point, int32_t face,
                                             int32_t index)
{
    static InternalCall<void(Vector2f*, Object*, Vector2f*, Vector3f*, int32_t, int32_t)> s_Call(
        "VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord(VeltoEngine.Vector2&,VeltoEngine.Collider,"
        "VeltoEngine.Vector2&,VeltoEngine.Vector3&,System.Int32,System.Int32)");
    // Starts at zero so that the value returned is defined even if the native leaves it untouched.
    Vector2f result(0.0f, 0.0f);
    // bit_cast reinterprets the two floats without converting them and compiles only while both
    // vector types have the same size and are trivially copyable. A change to either layout has to
    // keep that true.
    Vector2f barycentric = std::bit_cast<Vector2f>(uv);
    Vector3f at = ToEngineValue(point);
    s_Call(&result, collider.Get(), &barycentric, &at, face, index);
    return std::bit_cast<Vector2>(result);
}

// ---- Physics ----

bool Physics::Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                   QueryTriggerInteraction triggers)
{
    // The call object is a function-local static, so it is constructed on the first cast and
    // reused afterwards. The template signature and the string describe the same call and must
    // change together: a managed Boolean result is int32_t here, and so is the trigger enum.
    static InternalCall<PhysicsRaycastTestCall> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_RaycastTest(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)");
    Vector3f from = ToEngineValue(origin);
    Vector3f towards = ToEngineValue(direction);
    // The native answers an int32_t, and any nonzero value counts as a hit.
    return s_Call(&from, &towards, maxDistance, layerMask, static_cast<int32_t>(triggers)) != 0;
}

// Unlike the vectors, the hit is not copied: the native writes straight into the caller's record,
// so the layout of RaycastHit is part of the contract with the engine. Nothing here clears the
// record beforehand, so read it only after a true answer.
bool Physics::Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                               QueryTriggerInteraction triggers)
{
    static InternalCall<PhysicsRaycastCall> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.RaycastHit&,System.Single,System.Int32,VeltoEngine.QueryTriggerInteraction)");
    Vector3f from = ToEngineValue(origin);
    Vector3f towards = ToEngineValue(direction);
    return s_Call(&from, &towards, &hit, maxDistance, layerMask, static_cast<int32_t>(triggers)) != 0;
}

// Without a hit parameter the cast goes to the test native, which has no record to fill. Distance
// and layer mask pass through unchanged in all the overloads.
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction triggers)
{
    return Internal_RaycastTest(origin, direction, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int32_t layerMask,
                      QueryTriggerInteraction triggers)
{
    return Internal_Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

// Splits the ray into origin and direction, so a ray and a pair of vectors with the same values
// give the same native call.
bool Physics::Raycast(Ray ray, float maxDistance, int32_t layerMask, QueryTriggerInteraction triggers)
{
    return Internal_RaycastTest(ray.GetOrigin(), ray.GetDirection(), maxDistance, layerMask, triggers);
}

bool Physics::Raycast(Ray ray, RaycastHit& hit, float maxDistance, int32_t layerMask, QueryTriggerInteraction triggers)
{
    return Internal_Raycast(ray.GetOrigin(), ray.GetDirection(), hit, maxDistance, layerMask, triggers);
}

// Only unpacks the ray; the vector overload below owns the single call object for this native.
Ref<Array<RaycastHit>> Physics::RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                                           QueryTriggerInteraction triggers)
{
    return RaycastAll(ray.GetOrigin(), ray.GetDirection(), maxDistance, layerMask, triggers);
}

// The array comes from the native and is handed on as it is, with no sorting, filtering or null
// check. Code that needs the hits in a particular order must arrange that itself.
Ref<Array<RaycastHit>> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                           QueryTriggerInteraction triggers)
{
    static InternalCall<PhysicsRaycastAllCall> s_Call(
        "VeltoEngine.Physics::INTERNAL_CALL_RaycastAll(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,"
        "System.Int32,VeltoEngine.QueryTriggerInteraction)");
    Vector3f from = ToEngineValue(origin);
    Vector3f towards = ToEngineValue(direction);
    return s_Call(&from, &towards, maxDistance, layerMask, static_cast<int32_t>(triggers));
}

void Physics::DescribeClass(ambrel::ClassBuilder<Physics>& c)
{
    // Raycast and RaycastAll are overloaded, so the static_cast picks the one meant by its exact
    // parameter list; a bare member name would be ambiguous as a template argument. Changing that
    // overload's parameters means changing the cast as well. The overloads that take a Ray or fill
    // a hit are not registered here.
    c.Method<static_cast<bool (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction)>(&Physics::Raycast)>(
         "Raycast")
        .Method<static_cast<Ref<Array<RaycastHit>> (*)(Vector3, Vector3, float, int32_t, QueryTriggerInteraction)>(
            &Physics::RaycastAll)>("RaycastAll")
        .Method<&Physics::Internal_RaycastTest>("Internal_RaycastTest", ambrel::kMethodPrivate);
}

// ---- Collider and friends ----

Ref<Rigidbody> Collider::get_attachedRigidbody()
{
    // The native's pointer is wrapped without a check, which is why RaycastHit tests the body with
    // Exists before using it.
    static InternalCall<Rigidbody*(Collider*)> s_Call("VeltoEngine.Collider::get_attachedRigidbody()");
    return s_Call(this);
}

bool Collider::get_isTrigger()
{
    static InternalCall<int32_t(Collider*)> s_Call("VeltoEngine.Collider::get_isTrigger()");
    return s_Call(this) != 0;
}

void Collider::set_isTrigger(bool value)
{
    // The managed Boolean is widened to int32_t, matching the getter, and is sent as exactly 1 or
    // 0.
    static InternalCall<void(Collider*, int32_t)> s_Call("VeltoEngine.Collider::set_isTrigger(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

// Casts against this one collider, so there is no layer mask or trigger setting to pass, unlike
// the casts in Physics.
bool Collider::Raycast(Ray ray, RaycastHit& hit, float maxDistance)
{
    return Internal_Raycast(this, ray, hit, maxDistance);
}

// The ray is a by-value parameter, so its address refers to a local copy and the caller's ray
// cannot be altered. The hit is the caller's own record and is written in place.
bool Collider::Internal_Raycast(Ref<Collider> collider, Ray ray, RaycastHit& hit, float maxDistance)
{
    static InternalCall<int32_t(Collider*, Ray*, RaycastHit*, float)> s_Call(
        "VeltoEngine.Collider::INTERNAL_CALL_Internal_Raycast(VeltoEngine.Collider,VeltoEngine.Ray&,"
        "VeltoEngine.RaycastHit&,System.Single)");
    return s_Call(collider.Get(), &ray, &hit, maxDistance) != 0;
}

void Collider::DescribeClass(ambrel::ClassBuilder<Collider>& c)
{
    c.Parent<Component>()
        .Method<&Collider::get_attachedRigidbody>("get_attachedRigidbody")
        .Method<&Collider::get_isTrigger>("get_isTrigger")
        .Method<&Collider::set_isTrigger>("set_isTrigger");
}

// The native fills an engine-side vector, which is then converted to the script type. Presetting
// it to zero means that an unwritten result reads as a zero size.
Vector3 BoxCollider::get_size()
{
    static InternalCall<void(BoxCollider*, Vector3f*)> s_Call(
        "VeltoEngine.BoxCollider::INTERNAL_get_size(VeltoEngine.Vector3&)");
    Vector3f size(0.0f, 0.0f, 0.0f);
    s_Call(this, &size);
    return FromEngineValue<Vector3>(size);
}

void BoxCollider::DescribeClass(ambrel::ClassBuilder<BoxCollider>& c)
{
    c.Parent<Collider>();
}

float SphereCollider::get_radius()
{
    static InternalCall<float(SphereCollider*)> s_Call("VeltoEngine.SphereCollider::get_radius()");
    return s_Call(this);
}

// The radius is forwarded as given; no range is enforced on the script side.
void SphereCollider::set_radius(float radius)
{
    static InternalCall<void(SphereCollider*, float)> s_Call("VeltoEngine.SphereCollider::set_radius(System.Single)");
    s_Call(this, radius);
}

void SphereCollider::DescribeClass(ambrel::ClassBuilder<SphereCollider>& c)
{
    c.Parent<Collider>()
        .Method<&SphereCollider::get_radius>("get_radius")
        .Method<&SphereCollider::set_radius>("set_radius");
}

Vector3 Rigidbody::get_angularVelocity()
{
    static InternalCall<void(Rigidbody*, Vector3f*)> s_Call(
        "VeltoEngine.Rigidbody::INTERNAL_get_angularVelocity(VeltoEngine.Vector3&)");
    Vector3f value(0.0f, 0.0f, 0.0f);
    s_Call(this, &value);
    return FromEngineValue<Vector3>(value);
}

// The setter mirrors the getter: the script vector is first converted into an engine-side local,
// and the native reads it by address during the call.
void Rigidbody::set_angularVelocity(Vector3 value)
{
    static InternalCall<void(Rigidbody*, Vector3f*)> s_Call(
        "VeltoEngine.Rigidbody::INTERNAL_set_angularVelocity(VeltoEngine.Vector3&)");
    Vector3f copy = ToEngineValue(value);
    s_Call(this, &copy);
}

void Rigidbody::DescribeClass(ambrel::ClassBuilder<Rigidbody>& c)
{
    c.Parent<Component>();
}

// Rect is handed to the native directly, without the engine-side conversion used for Vector3, so
// its memory layout has to match what the native writes. get_textureRect and get_border depend on
// the same match.
Rect Sprite::get_rect()
{
    static InternalCall<void(Sprite*, Rect*)> s_Call("VeltoEngine.Sprite::INTERNAL_get_rect(VeltoEngine.Rect&)");
    Rect rect{};
    s_Call(this, &rect);
    return rect;
}

float Sprite::get_pixelsPerUnit()
{
    static InternalCall<float(Sprite*)> s_Call("VeltoEngine.Sprite::get_pixelsPerUnit()");
    return s_Call(this);
}

Ref<Texture2D> Sprite::get_texture()
{
    static InternalCall<Texture2D*(Sprite*)> s_Call("VeltoEngine.Sprite::get_texture()");
    return s_Call(this);
}

// Asks a separate native from get_texture and passes its answer on unchecked, so a caller should
// allow for a sprite that has no such texture.
Ref<Texture2D> Sprite::get_associatedAlphaSplitTexture()
{
    static InternalCall<Texture2D*(Sprite*)> s_Call("VeltoEngine.Sprite::get_associatedAlphaSplitTexture()");
    return s_Call(this);
}

Rect Sprite::get_textureRect()
{
    static InternalCall<void(Sprite*, Rect*)> s_Call("VeltoEngine.Sprite::INTERNAL_get_textureRect(VeltoEngine.Rect&)");
    Rect rect{};
    s_Call(this, &rect);
    return rect;
}

bool Sprite::get_packed()
{
    static InternalCall<int32_t(Sprite*)> s_Call("VeltoEngine.Sprite::get_packed()");
    return s_Call(this) != 0;
}

Vector4 Sprite::get_border()
{
    static InternalCall<void(Sprite*, Vector4*)> s_Call(
        "VeltoEngine.Sprite::INTERNAL_get_border(VeltoEngine.Vector4&)");
    Vector4 border{};
    s_Call(this, &border);
    return border;
}

// get_pixelsPerUnit and the other getters are registered under the literal names given here, so
// renaming a C++ member does not rename what the runtime sees.
void Sprite::DescribeClass(ambrel::ClassBuilder<Sprite>& c)
{
    c.Parent<Object>()
        .Method<&Sprite::get_rect>("get_rect")
        .Method<&Sprite::get_pixelsPerUnit>("get_pixelsPerUnit")
        .Method<&Sprite::get_texture>("get_texture")
        .Method<&Sprite::get_associatedAlphaSplitTexture>("get_associatedAlphaSplitTexture")
        .Method<&Sprite::get_textureRect>("get_textureRect")
        .Method<&Sprite::get_packed>("get_packed")
        .Method<&Sprite::get_border>("get_border");
}

namespace Sprites
{
namespace
{
// Shared by the three sprite queries that answer a Vector4. The call object comes in by reference
// because each query owns its own static one, bound to a different native; only the zeroed output
// and the call itself are common.
Vector4 SpriteVectorCall(InternalCall<void(Sprite*, Vector4*)>& call, Ref<Sprite> sprite)
{
    Vector4 value{};
    call(sprite.Get(), &value);
    return value;
}
} // namespace

Vector4 DataUtility::GetInnerUV(Ref<Sprite> sprite)
{
    static InternalCall<void(Sprite*, Vector4*)> s_Call(
        "VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)");
    return SpriteVectorCall(s_Call, sprite);
}

Vector4 DataUtility::GetOuterUV(Ref<Sprite> sprite)
{
    static InternalCall<void(Sprite*, Vector4*)> s_Call(
        "VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)");
    return SpriteVectorCall(s_Call, sprite);
}

Vector4 DataUtility::GetPadding(Ref<Sprite> sprite)
{
    static InternalCall<void(Sprite*, Vector4*)> s_Call(
        "VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(VeltoEngine.Sprite,VeltoEngine.Vector4&)");
    return SpriteVectorCall(s_Call, sprite);
}

// Does not use SpriteVectorCall, because this native writes a Vector2 and a four-float output
// would not fit its signature.
Vector2 DataUtility::GetMinSize(Ref<Sprite> sprite)
{
    static InternalCall<void(Sprite*, Vector2*)> s_Call(
        "VeltoEngine.Sprites.DataUtility::Internal_GetMinSize(VeltoEngine.Sprite,VeltoEngine.Vector2&)");
    Vector2 size{};
    s_Call(sprite.Get(), &size);
    return size;
}

void DataUtility::DescribeClass(ambrel::ClassBuilder<DataUtility>& c)
{
    // The flags are spelled out as public and static for these members, which take the sprite as
    // an argument instead of acting on an instance.
    c.Method<&DataUtility::GetInnerUV>("GetInnerUV", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&DataUtility::GetOuterUV>("GetOuterUV", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&DataUtility::GetPadding>("GetPadding", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&DataUtility::GetMinSize>("GetMinSize", ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace Sprites

// ---- Collision ----

Ref<Transform> Collision::get_transform()
{
    // A collision on a body reports the body's transform, even if the collider sits on another
    // object. Only without an existing body does the collider answer, and it is then used
    // directly, so it must be present in that case.
    if (VeltoEngine::Object::Exists(m_Rigidbody))
        return m_Rigidbody->get_transform();
    return m_Collider->get_transform();
}

// Makes the same choice as get_transform, so the game object and the transform of one collision
// come from the same component. Keep the two in step.
Ref<GameObject> Collision::GetGameObject()
{
    if (VeltoEngine::Object::Exists(m_Rigidbody))
        return m_Rigidbody->get_gameObject();
    return m_Collider->get_gameObject();
}

// Returns the chosen component itself under the common base type. The fallback is not dereferenced
// here, so an empty collider reference simply comes back as empty.
Ref<Component> Collision::GetBodyOrColliderLegacy()
{
    if (VeltoEngine::Object::Exists(m_Rigidbody))
        return m_Rigidbody;
    return m_Collider;
}

Ref<System::Collections::IEnumerator> Collision::GetContactEnumerator()
{
    // The check stands in this ordinary method and not in the coroutine, so a missing contact
    // array raises at the call itself and no enumerator is created.
    if (m_Contacts.Get() == nullptr)
        ambrel::RaiseNullReference();
    return PhysicsEnumerateContacts(m_Contacts);
}

void Collision::DescribeClass(ambrel::ClassBuilder<Collision>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_FirstVector", &Collision::m_FirstVector, ambrel::kFieldPrivate)
        .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, ambrel::kFieldPrivate)
        .Field("m_Rigidbody", &Collision::m_Rigidbody, ambrel::kFieldPrivate)
        .Field("m_Collider", &Collision::m_Collider, ambrel::kFieldPrivate)
        .Field("m_Contacts", &Collision::m_Contacts, ambrel::kFieldPrivate);
}

// ---- ControllerColliderHit ----

Ref<Rigidbody> ControllerColliderHit::GetRigidbody()
{
    // There is no stored body as in Collision; the collider is asked each time and the answer may
    // be null, so test it before use. The collider itself has to be set.
    return m_Collider->get_attachedRigidbody();
}

Ref<GameObject> ControllerColliderHit::GetGameObject()
{
    return m_Collider->get_gameObject();
}

// Answers the collider's own transform and, unlike Collision, does not prefer an attached body.
Ref<Transform> ControllerColliderHit::GetTransform()
{
    return m_Collider->get_transform();
}

void ControllerColliderHit::DescribeClass(ambrel::ClassBuilder<ControllerColliderHit>& c)
{
    c.Field("m_Controller", &ControllerColliderHit::m_Controller, ambrel::kFieldPrivate)
        .Field("m_Collider", &ControllerColliderHit::m_Collider, ambrel::kFieldPrivate)
        .Field("m_Point", &ControllerColliderHit::m_Point, ambrel::kFieldPrivate)
        .Field("m_Normal", &ControllerColliderHit::m_Normal, ambrel::kFieldPrivate)
        .Field("m_MoveDirection", &ControllerColliderHit::m_MoveDirection, ambrel::kFieldPrivate)
        .Field("m_MoveLength", &ControllerColliderHit::m_MoveLength, ambrel::kFieldPrivate)
        .Field("m_Push", &ControllerColliderHit::m_Push, ambrel::kFieldPrivate);
}

// Registers the types of this area with the image. Types added with just a namespace and a name
// carry their own DescribeClass, while the enum and the plain records are described by a lambda on
// the spot. A new class here needs both its description and an entry in this list.
void DescribePhysicsClasses(ambrel::ImageBuilder& image)
{
    image.Add<QueryTriggerInteraction>("VeltoEngine", "QueryTriggerInteraction",
                                       [](ambrel::ClassBuilder<QueryTriggerInteraction>& c)
                                       {
                                           c.EnumValue("UseGlobal", QueryTriggerInteraction::UseGlobal)
                                               .EnumValue("Ignore", QueryTriggerInteraction::Ignore)
                                               .EnumValue("Collide", QueryTriggerInteraction::Collide);
                                       });
    image.Add<Physics>("VeltoEngine", "Physics");
    // Collider is added ahead of the box and sphere colliders, whose descriptions name it as their
    // parent.
    image.Add<Collider>("VeltoEngine", "Collider");
    image.Add<BoxCollider>("VeltoEngine", "BoxCollider");
    image.Add<SphereCollider>("VeltoEngine", "SphereCollider");
    image.Add<Rigidbody>("VeltoEngine", "Rigidbody");
    image.Add<Sprite>("VeltoEngine", "Sprite");
    image.Add<Sprites::DataUtility>("VeltoEngine.Sprites", "DataUtility");
    // The record is described by private field names paired with member pointers. A field added to
    // the struct also needs a line here to be part of the description.
    image.Add<RaycastHit>("VeltoEngine", "RaycastHit",
                          [](ambrel::ClassBuilder<RaycastHit>& c)
                          {
                              c.Field("m_Point", &RaycastHit::m_Point, ambrel::kFieldPrivate)
                                  .Field("m_Normal", &RaycastHit::m_Normal, ambrel::kFieldPrivate)
                                  .Field("m_FaceID", &RaycastHit::m_FaceID, ambrel::kFieldPrivate)
                                  .Field("m_Distance", &RaycastHit::m_Distance, ambrel::kFieldPrivate)
                                  .Field("m_UV", &RaycastHit::m_UV, ambrel::kFieldPrivate)
                                  .Field("m_Collider", &RaycastHit::m_Collider, ambrel::kFieldPrivate);
                          });
    image.Add<RaycastHit2D>("VeltoEngine", "RaycastHit2D",
                            [](ambrel::ClassBuilder<RaycastHit2D>& c)
                            {
                                c.Field("m_Anchor", &RaycastHit2D::m_Anchor, ambrel::kFieldPrivate)
                                    .Field("m_Point", &RaycastHit2D::m_Point, ambrel::kFieldPrivate)
                                    .Field("m_Normal", &RaycastHit2D::m_Normal, ambrel::kFieldPrivate)
                                    .Field("m_Distance", &RaycastHit2D::m_Distance, ambrel::kFieldPrivate)
                                    .Field("m_Fraction", &RaycastHit2D::m_Fraction, ambrel::kFieldPrivate)
                                    .Field("m_Collider", &RaycastHit2D::m_Collider, ambrel::kFieldPrivate);
                            });
    image.Add<ContactPoint>(
        "VeltoEngine", "ContactPoint",
        [](ambrel::ClassBuilder<ContactPoint>& c)
        {
            // A contact identifies its two colliders by instance ID and holds no references to
            // them, unlike the hit records above, which register an m_Collider field.
            c.Field("m_Point", &ContactPoint::m_Point, ambrel::kFieldPrivate)
                .Field("m_Normal", &ContactPoint::m_Normal, ambrel::kFieldPrivate)
                .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, ambrel::kFieldPrivate)
                .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, ambrel::kFieldPrivate)
                .Field("m_Separation", &ContactPoint::m_Separation, ambrel::kFieldPrivate);
        });
    image.Add<Collision>("VeltoEngine", "Collision");
    image.Add<ControllerColliderHit>("VeltoEngine", "ControllerColliderHit");
}
} // namespace VeltoEngine
