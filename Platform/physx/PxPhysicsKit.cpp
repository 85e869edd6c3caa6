/*
 * Holds the kit's vector and quaternion maths, the tagged geometry store, task chaining, material
 * lifetime, the creation functions and the mass computation. Set-up begins with
 * PxCreateFoundation, which points Bullet's allocation hooks at the kit; physics and cooking
 * objects are then made against that foundation, and PxPhysics makes scenes, actors and materials.
 * The creation functions check the version first and answer null on a mismatch. Materials are
 * reference counted and also listed in their PxPhysics, so either may end first. Tasks count what
 * they still wait for and go to the dispatcher when that count reaches zero.
 */
#include "Platform/physx/PxPhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/physx/PxKitShared.h"
#include "Platform/physx/PxKitWorld.h"

namespace physx
{

PxReal PxVec3::magnitude() const
{
    return std::sqrt(magnitudeSquared());
}

// Hamilton product, so order matters: rotating by a * b applies b first, then a.
PxQuat PxQuat::operator*(const PxQuat& q) const
{
    return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                  w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
}

// Expects a unit quaternion; it expands q * v * conjugate(q) into two cross products. A quarter
// turn about z, (0, 0, 0.707, 0.707), on (1, 0, 0) gives t = (0, 1.414, 0), then t * w = (0, 1, 0)
// and u x t = (-1, 0, 0), summing to (0, 1, 0).
PxVec3 PxQuat::rotate(const PxVec3& v) const
{
    const PxVec3 u(x, y, z);
    const PxVec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
}

// mType decides which member is current; the others keep whatever they held before. A geometry
// type without a case here is recorded as eINVALID instead of being cast to a wrong class.
void PxGeometryHolder::storeAny(const PxGeometry& geometry)
{
    mType = geometry.getType();
    switch (mType)
    {
    case PxGeometryType::eBOX:
        mBox = static_cast<const PxBoxGeometry&>(geometry);
        break;
    case PxGeometryType::eSPHERE:
        mSphere = static_cast<const PxSphereGeometry&>(geometry);
        break;
    case PxGeometryType::eTRIANGLEMESH:
        mMesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        break;
    case PxGeometryType::eCONVEXMESH:
        mConvex = static_cast<const PxConvexMeshGeometry&>(geometry);
        break;
    default:
        mType = PxGeometryType::eINVALID;
        break;
    }
}

const PxGeometry& PxGeometryHolder::any() const
{
    switch (mType)
    {
    case PxGeometryType::eSPHERE:
        return mSphere;
    case PxGeometryType::eTRIANGLEMESH:
        return mMesh;
    case PxGeometryType::eCONVEXMESH:
        return mConvex;
    // Boxes land here, but so does eINVALID, so the type has to be checked before the result is
    // read as a box.
    default:
        return mBox;
    }
}

// ---- Tasks ------------------------------------------------------------------

void PxTaskManager::submit(PxBaseTask& task)
{
    if (mDispatcher != nullptr)
    {
        mDispatcher->submitTask(task);
    }
    else
    {
        // Without a dispatcher the task runs on the caller's stack before submit returns. Running
        // comes before releasing because release may start the continuation, which relies on this
        // task's work being finished.
        task.run();
        task.release();
    }
}

// The task starts with one reference, held by whoever sets it up, so it cannot be submitted until
// that holder calls removeReference. The continuation gains a reference for each task that leads
// to it: with two such tasks plus its own first reference, it is submitted on the third removal.
void PxLightCpuTask::setContinuation(PxTaskManager& taskManager, PxLightCpuTask* continuation)
{
    mTm = &taskManager;
    mCont = continuation;
    mRefCount = 1;
    if (mCont != nullptr)
        mCont->addReference();
}

void PxLightCpuTask::removeReference()
{
    // A task never given a task manager reaches zero without being submitted.
    if (--mRefCount == 0 && mTm != nullptr)
        mTm->submit(*this);
}

void PxLightCpuTask::release()
{
    if (mCont != nullptr)
        mCont->removeReference();
}

// ---- Materials ----------------------------------------------------------------

void PxMaterial::release()
{
    if (mPhysics != nullptr)
        mPhysics->materialReleased(*this);
    // Must precede releaseReference, which may delete this object. The material leaves its owner's
    // list now, yet lives on while others hold references.
    mPhysics = nullptr;
    releaseReference();
}

void PxMaterial::releaseReference()
{
    if (--mReferences == 0)
        delete this;
}

// ---- Foundation and physics -------------------------------------------------

void PxFoundation::report(int code, const char* file, int line, const char* format, ...)
{
    if ((mErrorLevel & code) == 0)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Messages longer than 1023 characters are cut; vsnprintf still writes the terminator.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    mErrorCallback->reportError(code, text, file, line);
}

void PxFoundation::release()
{
    // Null puts Bullet's default allocation functions back. Blocks Bullet took through the kit's
    // hooks must be freed before this point, or they would go to a free function that does not
    // match.
    btAlignedAllocSetCustom(nullptr, nullptr);
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    s_KitAllocator = nullptr;
    delete this;
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != kPxPhysicsVersion)
    {
        // No foundation exists yet, so the error goes straight to the callback, past the level
        // mask that report applies.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: wrong version", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    // Keeps only the allocator's address, process-wide, so the caller's allocator must outlive the
    // foundation.
    s_KitAllocator = &allocator;
    btAlignedAllocSetCustom(&KitAlloc, &KitAlignedFree);
    btAlignedAllocSetCustomAligned(&KitAlignedAlloc, &KitAlignedFree);
    return new PxFoundation(allocator, errorCallback);
}

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (version != kPxPhysicsVersion)
        return nullptr;
    return new PxPhysics(foundation, scale);
}

PxPhysics::~PxPhysics()
{
    // Materials still on a shape go with their last shape.
    for (PxMaterial* material : mMaterials)
    {
        // Clears the back pointer so that a later release does not call into a destroyed
        // PxPhysics. releaseReference is used instead of release because release would erase from
        // mMaterials while this loop walks it.
        material->mPhysics = nullptr;
        material->releaseReference();
    }
}

void PxPhysics::release()
{
    delete this;
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    return new PxScene(*this, desc);
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    auto* material = new PxMaterial;
    material->mPhysics = this;
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    mMaterials.push_back(material);
    return material;
}

void PxPhysics::materialReleased(PxMaterial& material)
{
    mMaterials.erase(std::remove(mMaterials.begin(), mMaterials.end(), &material), mMaterials.end());
}

// Copies one page of the list and returns its length. With 5 materials, a buffer of 2 and
// startIndex 4, one pointer is written; a startIndex past the end gives 0.
PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < mMaterials.size() && written < bufferSize; ++i)
        buffer[written++] = mMaterials[i];
    return written;
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    return new PxRigidStatic(*this, pose);
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    return new PxRigidDynamic(*this, pose);
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return new PxControllerManager(scene);
}

void PxRegisterHeightFields(PxPhysics&) {}
bool PxInitExtensions(PxPhysics&)
{
    return true;
}
void PxCloseExtensions() {}

void PxCooking::release()
{
    delete this;
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    return version == kPxPhysicsVersion ? new PxCooking(foundation, params) : nullptr;
}

// ---- Mass -----------------------------------------------------------------------

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    // Treats the shapes as solid parts of one uniform density, sums their inertia about the centre
    // of mass and gives the body the principal moments and axes. On failure it returns false
    // before changing the body.
    struct Part
    {
        PxReal volume;
        PxTransform pose;
        btMatrix3x3 unitInertia; // per unit mass, about the part's own centre
    };
    std::vector<Part> parts;
    PxReal totalVolume = 0.0f;
    PxShape* shapes[1];
    // Fetches one shape per call; the loop ends when an index yields none.
    for (PxU32 i = 0; body.getShapes(shapes, 1, i) == 1; ++i)
    {
        PxShape* shape = shapes[0];
        if (!includeNonSimShapes && !(shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        Part part{0.0f, shape->getLocalPose(), btMatrix3x3::getIdentity()};
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        if (shape->getBoxGeometry(box))
        {
            const PxVec3 h = box.halfExtents;
            // h holds half sizes, so the volume is 8xyz and the usual 1/12 of the squared full
            // sizes becomes 1/3 of the squared halves. For h = (1, 2, 3) the volume is 48 and the
            // x moment (4 + 9) / 3 = 4.33.
            part.volume = 8.0f * h.x * h.y * h.z;
            part.unitInertia =
                btMatrix3x3(btScalar((h.y * h.y + h.z * h.z) / 3.0f), 0, 0, 0, btScalar((h.x * h.x + h.z * h.z) / 3.0f),
                            0, 0, 0, btScalar((h.x * h.x + h.y * h.y) / 3.0f));
        }
        else if (PxConvexMeshGeometry convex; shape->getConvexMeshGeometry(convex) && convex.convexMesh != nullptr)
        {
            // A hull weighs as the box of its scaled bounds, centred on them.
            const PxBounds3 b =
                KitMeshWorldBounds(convex.convexMesh->getLocalBounds(), convex.scale.scale, PxTransform());
            const PxVec3 h = (b.maximum - b.minimum) * 0.5f;
            // Moves the part's origin to the centre of the bounds, in the shape's own frame,
            // because the inertia below is taken about that centre.
            part.pose = part.pose * PxTransform((b.minimum + b.maximum) * 0.5f);
            part.volume = 8.0f * h.x * h.y * h.z;
            part.unitInertia =
                btMatrix3x3(btScalar((h.y * h.y + h.z * h.z) / 3.0f), 0, 0, 0, btScalar((h.x * h.x + h.z * h.z) / 3.0f),
                            0, 0, 0, btScalar((h.x * h.x + h.y * h.y) / 3.0f));
        }
        else if (shape->getSphereGeometry(sphere))
        {
            const PxReal r = sphere.radius;
            part.volume = 4.0f / 3.0f * 3.14159265f * r * r * r;
            const btScalar moment = 0.4f * r * r;
            part.unitInertia = btMatrix3x3(moment, 0, 0, 0, moment, 0, 0, 0, moment);
        }
        else
        {
            // Shapes of other kinds, such as triangle meshes, add no mass.
            continue;
        }
        totalVolume += part.volume;
        parts.push_back(part);
    }
    // Written as !(x > 0) so that NaN is refused along with zero and negative values.
    if (parts.empty() || !(totalVolume > 0.0f) || !(mass > 0.0f))
        return false;
    PxVec3 center;
    if (massLocalPose != nullptr)
    {
        // A given centre replaces the computed one; the inertia below is then taken about that
        // point.
        center = *massLocalPose;
    }
    else
    {
        // Volume-weighted mean of the part centres: volumes 1 and 3 at x = 0 and x = 4 give x = 3.
        for (const Part& part : parts)
            center = center + part.pose.p * (part.volume / totalVolume);
    }
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        // Mass is shared by volume: 8 over volumes 1 and 3 gives 2 and 6.
        const btScalar m = mass * part.volume / totalVolume;
        const btMatrix3x3 r(ToBt(part.pose.q));
        // Turns the part's inertia from its own axes to the body's, so that the tensors can be
        // added.
        btMatrix3x3 own = r * part.unitInertia * r.transpose();
        const btVector3 d = ToBt(part.pose.p - center);
        const btScalar dd = d.length2();
        // Scales to the part's mass and shifts to the common centre by the parallel axis theorem.
        // A mass of 2 at d = (3, 0, 0) adds 0 to the x moment and 18 to y and z.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                own[a][b] = own[a][b] * m + m * ((a == b ? dd : 0.0f) - d[a] * d[b]);
        inertia = btMatrix3x3(inertia[0][0] + own[0][0], inertia[0][1] + own[0][1], inertia[0][2] + own[0][2],
                              inertia[1][0] + own[1][0], inertia[1][1] + own[1][1], inertia[1][2] + own[1][2],
                              inertia[2][0] + own[2][0], inertia[2][1] + own[2][1], inertia[2][2] + own[2][2]);
    }
    btMatrix3x3 rotation;
    // Overwrites inertia, leaving the principal moments on its diagonal and their axes in
    // rotation. The off-diagonal terms have to be in place first, since the body takes only the
    // three moments and gets the axes through its mass pose.
    inertia.diagonalize(rotation, 1e-6f, 20);
    btQuaternion q;
    rotation.getRotation(q);
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(PxVec3(inertia[0][0], inertia[1][1], inertia[2][2]));
    body.setCMassLocalPose(PxTransform(center, FromBt(q)));
    return true;
}
} // namespace physx
