/*
 * Defines the plain values that carry poses, bounds and options between the kit's shapes, actors
 * and Bullet world. Vectors and quaternions combine into a pose, which moves points from local to
 * world space and composes with or inverts other poses. The flag sets are unscoped enums inside
 * namespaces, so their bits can be joined with | and kept in narrow integers without casts.
 * Nothing here checks ranges or unit length; callers must supply sound values.
 */
#pragma once
// The physics kit's scalar and math types, filter data and flag sets (see
// PxPhysicsKit.h).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace physx
{
using PxU32 = uint32_t;
using PxU16 = uint16_t;
using PxU8 = uint8_t;
using PxI32 = int32_t;
using PxReal = float;

constexpr PxU32 kPxPhysicsVersion = 0x03030300u;
// The largest finite float. KitMeshWorldBounds starts its minimum here and its maximum at the
// negative, so the first finite corner replaces both.
constexpr PxReal kPxMaxF32 = 3.4028234663852886e38f;

struct PxVec3
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az)
        : x(ax)
        , y(ay)
        , z(az)
    {
    }
    PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const;
    // Exact comparison without tolerance: -0.0 counts as zero, a tiny remainder such as 1e-20 does
    // not.
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
};

struct PxQuat
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw)
        : x(ax)
        , y(ay)
        , z(az)
        , w(aw)
    {
    }
    PxQuat operator*(const PxQuat& q) const;
    // Equals the inverse only for a unit quaternion; rotateInv and PxTransform::getInverse both
    // rely on that.
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxVec3 rotate(const PxVec3& v) const;
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
};

struct PxTransform
{
    // The rotation is stored first, yet the constructor takes the position first; braced returns
    // below follow the constructor's order.
    PxQuat q;
    PxVec3 p;
    constexpr PxTransform() = default;
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation)
        : q(rotation)
        , p(position)
    {
    }
    // Explicit, so that a bare vector never turns into a pose unnoticed.
    explicit constexpr PxTransform(const PxVec3& position)
        : p(position)
    {
    }
    // Applies t first, then this pose. With no rotation, (1,0,0) * (0,2,0) gives position (1,2,0).
    PxTransform operator*(const PxTransform& t) const { return {q.rotate(t.p) + p, q * t.q}; }
    // Undoing w = q.rotate(v) + p gives v = q.rotateInv(w) + q.rotateInv(-p), hence the rotated,
    // negated position.
    PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
};

struct PxBounds3
{
    // By default both corners are zero, which is a point at the origin and not an empty box:
    // growing from it would always include the origin.
    PxVec3 minimum;
    PxVec3 maximum;
};

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

namespace PxShapeFlag
{
enum : PxU8
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8,
};
}
namespace PxRigidBodyFlag
{
enum : PxU8
{
    // Set on a dynamic actor; IsKinematicActor checks the actor type before it casts and reads
    // this bit.
    eKINEMATIC = 1,
    eENABLE_CCD = 4,
};
}
namespace PxActorFlag
{
enum : PxU8
{
    eDISABLE_GRAVITY = 2,
};
}
namespace PxActorType
{
enum : PxU32
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
};
}
namespace PxForceMode
{
enum Enum : int
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3,
};
}
namespace PxPairFlag
{
// FilterOf starts from eSOLVE_CONTACT | eDETECT_DISCRETE_CONTACT, 0x401. Without a shader that
// value stays, so contacts are solved but CollectContacts stores no points, as neither touch-found
// nor touch-persists is set.
enum : PxU16
{
    eSOLVE_CONTACT = 1,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800,
};
}
namespace PxFilterFlag
{
// FilterOf treats either bit as a killed pair.
enum : PxU16
{
    eKILL = 1,
    eSUPPRESS = 2,
};
}
namespace PxFilterObjectFlag
{
enum : PxU32
{
    eKINEMATIC = 0x10,
    eTRIGGER = 0x20,
};
}
namespace PxTriggerPairFlag
{
enum : PxU8
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2,
};
}
namespace PxContactPairFlag
{
enum : PxU16
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
};
}
namespace PxContactPairHeaderFlag
{
enum : PxU16
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2,
};
}
namespace PxHitFlag
{
enum : PxU16
{
    ePOSITION = 1,
    eNORMAL = 2,
    eDISTANCE = 4,
    eUV = 8,
    eMESH_BOTH_SIDES = 128,
    eMTD = 512,
};
}
namespace PxQueryFlag
{
enum : PxU16
{
    eSTATIC = 1,
    eDYNAMIC = 2,
    ePREFILTER = 4,
    ePOSTFILTER = 8,
    eANY_HIT = 16,
};
}
namespace PxQueryHitType
{
enum Enum : int
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2,
};
}
namespace PxErrorCode
{
enum Enum : int
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};
}
// How the two materials of a contact combine a friction or restitution
// value; of two different modes the higher one wins.
namespace PxCombineMode
{
enum Enum : int
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
    // Not a mode but the bound KitCombineMode tests against: if the higher mode is 4 or more, the
    // pair falls back to eAVERAGE.
    eN_VALUES = 4,
};
}

// MakeBulletShape builds spheres, boxes, convex meshes and triangle meshes; the other types yield
// nullptr.
enum class PxGeometryType : int
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eINVALID = -1,
};
} // namespace physx
