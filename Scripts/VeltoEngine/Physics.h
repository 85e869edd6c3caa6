#pragma once
// The script side of physics: ray queries (Physics), the hit records they
// fill (RaycastHit, and RaycastHit2D kept for the UI library), the collider
// and rigid-body accessors and the records handed to collision and
// character-controller messages.
//
// Every query is an internal call; the script side only supplies defaults
// (distance infinity, every layer but layer 2, the global trigger rule) and
// the argument order. The hit record is written in place on the caller's
// stack; only RaycastAll allocates. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
class Rigidbody;
class GameObject;

// How a query treats trigger colliders; 0 leaves it to the physics settings.
// Other values pass through unchanged.
enum class QueryTriggerInteraction : int32_t
{
    UseGlobal = 0,
    Ignore = 1,
    Collide = 2,
};

class Collider;

// 48 bytes; the engine fills it in place and swaps the collider pointer it
// wrote for the collider's wrapper before returning.
struct RaycastHit
{
    Vector3 m_Point{};
    Vector3 m_Normal{};
    int32_t m_FaceID = 0;
    float m_Distance = 0.0f;
    Vector2 m_UV{};
    Ref<Collider> m_Collider;

    Vector3 GetPoint() const { return m_Point; }
    Vector3 GetNormal() const { return m_Normal; }
    float GetDistance() const { return m_Distance; }
    Ref<Collider> GetCollider() const { return m_Collider; }
    // Null for a missing or destroyed collider.
    Ref<Rigidbody> GetRigidbody() const;
    // The body's transform when there is a live body, else the collider's.
    Ref<Transform> GetTransform() const;
    Vector2 GetTextureCoord() const;
    static Vector2 CalculateRaycastTexCoord(Ref<Collider> collider, Vector2 uv, Vector3 point, int32_t face,
                                            int32_t index);
};

// Nothing in the engine fills it; the UI library reads its fields.
struct RaycastHit2D
{
    Vector2 m_Anchor{};
    Vector2 m_Point{};
    Vector2 m_Normal{};
    float m_Distance = 0.0f;
    float m_Fraction = 0.0f;
    Ref<Component> m_Collider;

    Vector2 GetPoint() const { return m_Point; }
    Vector2 GetNormal() const { return m_Normal; }
    float GetSecondFloat() const { return m_Fraction; }
    Ref<Component> GetCollider() const { return m_Collider; }
};

class Physics : public System::Object
{
public:
    static constexpr int32_t DefaultRaycastLayers = -5;

    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Ray ray, float maxDistance = Mathf::Infinity, int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Ray ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static Ref<Array<RaycastHit>> RaycastAll(Ray ray, float maxDistance = Mathf::Infinity,
                                             int32_t layerMask = DefaultRaycastLayers,
                                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static Ref<Array<RaycastHit>> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                             int32_t layerMask = DefaultRaycastLayers,
                                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    static bool Internal_RaycastTest(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                                     QueryTriggerInteraction triggers);
    static bool Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                                 int32_t layerMask, QueryTriggerInteraction triggers);

    static void DescribeClass(ambrel::ClassBuilder<Physics>& c);
};

class Collider : public Component
{
public:
    Ref<Rigidbody> get_attachedRigidbody();
    bool get_isTrigger();
    void set_isTrigger(bool value);
    // True when this one collider is hit; the ray is passed as a copy.
    bool Raycast(Ray ray, RaycastHit& hit, float maxDistance);
    static bool Internal_Raycast(Ref<Collider> collider, Ray ray, RaycastHit& hit, float maxDistance);

    static void DescribeClass(ambrel::ClassBuilder<Collider>& c);
};

class BoxCollider : public Collider
{
public:
    Vector3 get_size();

    static void DescribeClass(ambrel::ClassBuilder<BoxCollider>& c);
};

class SphereCollider : public Collider
{
public:
    float get_radius();
    void set_radius(float radius);

    static void DescribeClass(ambrel::ClassBuilder<SphereCollider>& c);
};

class Rigidbody : public Component
{
public:
    // Radians per second.
    Vector3 get_angularVelocity();
    void set_angularVelocity(Vector3 value);

    static void DescribeClass(ambrel::ClassBuilder<Rigidbody>& c);
};

class Texture2D;

// A rectangle of a texture shown as flat geometry; its members read the engine
// sprite.
class Sprite : public Object
{
public:
    Rect get_rect();
    float get_pixelsPerUnit();
    // Null when the texture does not resolve.
    Ref<Texture2D> get_texture();
    Ref<Texture2D> get_associatedAlphaSplitTexture();
    // The rectangle in the texture; a sprite packed tightly into an atlas has
    // none (VeltoException).
    Rect get_textureRect();
    bool get_packed();
    // (left, bottom, right, top) in pixels.
    Vector4 get_border();

    static void DescribeClass(ambrel::ClassBuilder<Sprite>& c);
};

namespace Sprites
{
// A sprite's texture coordinates, padding and nine-slice minimum size.
class DataUtility : public System::Object
{
public:
    // (uMin, vMin, uMax, vMax): inside the border, and of the whole rectangle.
    static Vector4 GetInnerUV(Ref<Sprite> sprite);
    static Vector4 GetOuterUV(Ref<Sprite> sprite);
    // (left, bottom, right, top) in pixels.
    static Vector4 GetPadding(Ref<Sprite> sprite);
    // (left + right border, bottom + top border).
    static Vector2 GetMinSize(Ref<Sprite> sprite);

    static void DescribeClass(ambrel::ClassBuilder<DataUtility>& c);
};
} // namespace Sprites

// One point where two colliders touch, as a collision message reports it:
// seen from the receiving side (the normal points away from the other
// collider), the colliders named by instance ID (0 for a missing one).
struct ContactPoint
{
    Vector3 m_Point{};
    Vector3 m_Normal{};
    int32_t m_ThisColliderInstanceID = 0;
    int32_t m_OtherColliderInstanceID = 0;
    float m_Separation = 0.0f;

    Vector3 get_point() const { return m_Point; }
    Vector3 get_normal() const { return m_Normal; }
    int32_t GetThisColliderInstanceID() const { return m_ThisColliderInstanceID; }
    int32_t GetOtherColliderInstanceID() const { return m_OtherColliderInstanceID; }
    float get_separation() const { return m_Separation; }
};
// The physics module writes the elements by field in this stored layout.
static_assert(sizeof(ContactPoint) == 36, "a ContactPoint element is 36 bytes");

// Handed to collision messages; filled by the physics module. What the first
// vector holds is the module's business; the second is the bodies' relative
// velocity.
class Collision : public System::Object
{
public:
    Ref<Rigidbody> get_rigidbody() { return m_Rigidbody; }
    Ref<Collider> get_collider() { return m_Collider; }
    Vector3 GetFirstVector() { return m_FirstVector; }
    Vector3 GetSecondVector() { return m_RelativeVelocity; }
    [[deprecated("Use Collision.relativeVelocity instead.")]] Vector3 GetSecondVectorLegacy()
    {
        return m_RelativeVelocity;
    }
    // Obsolete.
    Vector3 GetZeroVectorLegacy() { return Vector3(); }
    // The body's when it lives, else the collider's (null raises).
    Ref<Transform> get_transform();
    Ref<GameObject> GetGameObject();
    // The body when it lives, else the collider.
    [[deprecated("Please use Collision.rigidbody, Collision.transform or Collision.collider instead")]] Ref<Component>
    GetBodyOrColliderLegacy();
    Ref<Array<ContactPoint>> GetContacts() { return m_Contacts; }
    // Null contacts raise NullReferenceException.
    Ref<System::Collections::IEnumerator> GetContactEnumerator();

    Vector3 m_FirstVector{};
    Vector3 m_RelativeVelocity{};
    Ref<Rigidbody> m_Rigidbody;
    Ref<Collider> m_Collider;
    Ref<Array<ContactPoint>> m_Contacts;

    static void DescribeClass(ambrel::ClassBuilder<Collision>& c);
};

// Handed to "OnControllerColliderHit"; made and filled by the physics module.
class ControllerColliderHit : public System::Object
{
public:
    Ref<Component> GetController() { return m_Controller; }
    Ref<Collider> GetCollider() { return m_Collider; }
    // Each of these raises NullReferenceException for a null collider.
    Ref<Rigidbody> GetRigidbody();
    Ref<GameObject> GetGameObject();
    Ref<Transform> GetTransform();
    Vector3 GetPoint() { return m_Point; }
    Vector3 GetNormal() { return m_Normal; }
    Vector3 GetMoveDirection() { return m_MoveDirection; }
    float GetMoveLength() { return m_MoveLength; }
    bool GetPushFlag() { return m_Push != 0; }
    void SetPushFlag(bool value) { m_Push = value ? 1 : 0; }

    Ref<Component> m_Controller;
    Ref<Collider> m_Collider;
    Vector3 m_Point{};
    Vector3 m_Normal{};
    Vector3 m_MoveDirection{};
    float m_MoveLength = 0.0f;
    int32_t m_Push = 0;

    static void DescribeClass(ambrel::ClassBuilder<ControllerColliderHit>& c);
};

void DescribePhysicsClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
