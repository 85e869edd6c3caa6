/*
 * Implements rigid actors and their shapes on top of Bullet collision objects. An actor owns its
 * Bullet object, a compound and its shapes; a shape owns one Bullet shape and holds references on
 * its mesh and material. Bullet places a dynamic body by its centre of mass, while callers speak
 * of the actor's own frame, so poses are converted with mCMassLocalPose on the way in and out.
 * Changes to the shape list, a geometry or a local pose go through rebuildCollisionShape, and
 * changes to mass or the kinematic flag through applyMassProperties. Work that needs the world is
 * skipped while mScene is null.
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
// ---- Actors -------------------------------------------------------------------

PxActor::~PxActor() = default;

PxRigidActor::PxRigidActor(PxPhysics& physics, const PxTransform& pose, bool dynamic)
    : mPhysics(&physics)
    , mData(new PxKitActorData)
{
    mData->compound = new btCompoundShape(true, 0);
    mData->pose = pose;
    if (dynamic)
    {
        // Mass 1 and unit inertia only get the body built as a dynamic one; the PxRigidDynamic
        // constructor then applies the actor's own values.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, mData->compound, btVector3(1, 1, 1));
        info.m_friction = 0.5f;
        auto* body = new btRigidBody(info);
        body->setDamping(0.0f, 0.0f);
        body->setSleepingThresholds(0.1f, 0.1f);
        mData->object = body;
    }
    else
    {
        mData->object = new btCollisionObject();
        mData->object->setCollisionShape(mData->compound);
    }
    // Leads from a Bullet object back to its actor.
    mData->object->setUserPointer(this);
    mData->object->setWorldTransform(ToBt(pose));
}

// Bullet frees neither the shape of an object nor the children of a compound, so each part is
// deleted here by its owner.
PxRigidActor::~PxRigidActor()
{
    for (PxShape* shape : mShapes)
        delete shape;
    delete mData->object;
    delete mData->compound;
    delete mData;
}

void PxRigidActor::release()
{
    // Leaves the scene first, while the Bullet object and the shapes still exist.
    if (mScene != nullptr)
        mScene->removeActor(*this, true);
    for (PxShape* shape : mShapes)
        delete shape;
    // Without this the destructor would delete the same shapes again.
    mShapes.clear();
    delete this;
}

// A dynamic body moves with the simulation, so its pose is worked out from Bullet's transform:
// body = actor * centre of mass, hence actor = body * inverse. With the centre of mass at x = 2
// and the body at x = 12, both unrotated, the actor is at x = 10. Other actors answer with the
// pose last set.
PxTransform PxRigidActor::getGlobalPose() const
{
    if (getType() == PxActorType::eRIGID_DYNAMIC)
    {
        const auto* dynamic = static_cast<const PxRigidDynamic*>(this);
        return FromBt(mData->object->getWorldTransform()) * dynamic->getCMassLocalPose().getInverse();
    }
    return mData->pose;
}

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool autowake)
{
    mData->pose = pose;
    btTransform world = ToBt(pose);
    if (getType() == PxActorType::eRIGID_DYNAMIC)
    {
        world = ToBt(pose * static_cast<PxRigidDynamic*>(this)->getCMassLocalPose());
        auto* body = static_cast<btRigidBody*>(mData->object);
        body->setCenterOfMassTransform(world);
        // For a kinematic body setCenterOfMassTransform keeps the previous transform for
        // interpolation, and Bullet derives a velocity from the difference. Setting both makes
        // this a jump without speed.
        body->setInterpolationWorldTransform(world);
        if (autowake && mScene != nullptr && !IsKinematicActor(this))
            body->activate(true);
    }
    else
    {
        mData->object->setWorldTransform(world);
        // Sleeping bodies do not notice that their support has moved and would stay hanging in the
        // air.
        if (mScene != nullptr)
            KitWakeBodiesTouching(*mScene->kitData(), this);
    }
    // Refreshes the broadphase box now, so the actor is found at its new place before the next
    // step.
    if (mScene != nullptr)
        mScene->kitData()->world->updateSingleAabb(mData->object);
}

void PxRigidActor::setActorFlag(PxU8 flag, bool value)
{
    mActorFlags = value ? (mActorFlags | flag) : (mActorFlags & ~flag);
    // Every flag is recorded, but only the gravity flag of a dynamic actor has an effect on the
    // Bullet body here.
    if (getType() != PxActorType::eRIGID_DYNAMIC || flag != PxActorFlag::eDISABLE_GRAVITY)
        return;
    auto* body = static_cast<btRigidBody*>(mData->object);
    if (value)
    {
        // The flag keeps Bullet's world from handing its gravity to the body again; the zero below
        // removes what the body already has.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Outside a scene there is no gravity to copy.
        if (mScene != nullptr)
            body->setGravity(ToBt(mScene->getGravity()));
    }
}

// The new shape belongs to the actor; the caller gets a plain pointer, or null after a reported
// error if no Bullet shape can be made from the geometry.
PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial& material, PxU8 shapeFlags)
{
    btCollisionShape* btShape = MakeBulletShape(geometry);
    if (btShape == nullptr)
    {
        mPhysics->getFoundation().report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                         "createShape: unsupported or invalid geometry");
        return nullptr;
    }
    auto* shape = new PxShape(*this, geometry, &material, shapeFlags, btShape);
    mShapes.push_back(shape);
    rebuildCollisionShape();
    return shape;
}

// Detaching also destroys the shape, so the caller's reference is dead afterwards. A shape that is
// not on this actor is ignored.
void PxRigidActor::detachShape(PxShape& shape, bool /*wakeOnLostTouch*/)
{
    auto it = std::find(mShapes.begin(), mShapes.end(), &shape);
    if (it == mShapes.end())
        return;
    // Erased before the rebuild, which would otherwise add the shape to the compound again.
    mShapes.erase(it);
    if (mScene != nullptr)
        mScene->shapeReleased(shape);
    // The body lets go of the shape before it is freed.
    rebuildCollisionShape();
    delete &shape;
    if (getType() == PxActorType::eRIGID_DYNAMIC && mScene != nullptr)
        static_cast<PxRigidDynamic*>(this)->wakeUp();
}

// Copies one page of the list and returns how many were written. With 5 shapes, a buffer of 2 and
// start 4, one pointer is written; a start past the end gives 0.
PxU32 PxRigidActor::getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 written = 0;
    for (PxU32 i = startIndex; i < mShapes.size() && written < bufferSize; ++i)
        buffer[written++] = mShapes[i];
    return written;
}

namespace
{
// Exact on purpose of choosing the shortcut only: a pose off by rounding, or the same rotation
// written with w = -1, merely goes into the compound, which places it just as well.
bool IsIdentityPose(const PxTransform& pose)
{
    return pose.p.x == 0.0f && pose.p.y == 0.0f && pose.p.z == 0.0f && pose.q.x == 0.0f && pose.q.y == 0.0f &&
           pose.q.z == 0.0f && pose.q.w == 1.0f;
}
} // namespace

// The body's collision shape, placed in the body's frame (the centre-of-mass
// frame of a dynamic actor). A lone shape that sits at that frame is the
// collision shape itself: Bullet then pairs it with its neighbours directly,
// with no compound to walk. Any other shape list goes into the compound,
// child i being shape i. Contacts and hits name the shape by the child index,
// or by nothing at all for a lone shape (ShapeOfChild).
void PxRigidActor::rebuildCollisionShape()
{
    PxTransform frame;
    if (getType() == PxActorType::eRIGID_DYNAMIC)
        frame = static_cast<PxRigidDynamic*>(this)->getCMassLocalPose().getInverse();
    btCompoundShape* compound = mData->compound;
    // Removed from the back, so no remaining child changes its index.
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    btCollisionShape* shape = compound;
    // Example: centre of mass and shape both at local y = 1 cancel out and the shape is used
    // directly; a shape at y = 0 becomes a child at y = -1.
    if (mShapes.size() == 1 && IsIdentityPose(frame * mShapes[0]->getLocalPose()))
        shape = static_cast<btCollisionShape*>(mShapes[0]->kitShape());
    else
        for (PxShape* child : mShapes)
            compound->addChildShape(ToBt(frame * child->getLocalPose()),
                                    static_cast<btCollisionShape*>(child->kitShape()));
    mData->object->setCollisionShape(shape);
    if (mScene != nullptr)
    {
        // Cached pair algorithms refer to the old shape or children.
        btBroadphaseProxy* proxy = mData->object->getBroadphaseHandle();
        KitDynamicsWorld* world = mScene->kitData()->world;
        // Drops the cached algorithms of each pair with this object, so they are made afresh for
        // the new shape.
        if (proxy != nullptr)
            world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, world->getDispatcher());
        world->updateSingleAabb(mData->object);
        if (getType() != PxActorType::eRIGID_DYNAMIC)
            KitWakeBodiesTouching(*mScene->kitData(), this);
    }
}

PxRigidDynamic::PxRigidDynamic(PxPhysics& physics, const PxTransform& pose)
    : PxRigidActor(physics, pose, true)
{
    // Called here and not in the base constructor, since the mass, inertia and flags it reads are
    // members of this class and are not initialised until the base is done.
    applyMassProperties();
}

// Brings the Bullet body in line with mMass, mInertia, the kinematic flag and the gravity flag. It
// can be repeated freely, as it works from the stored fields and not from the body's previous
// mass.
void PxRigidDynamic::applyMassProperties()
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    int flags =
        body->getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (mBodyFlags & PxRigidBodyFlag::eKINEMATIC)
    {
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        // Has to follow setMassProps, which marks a body of mass 0 as static; writing the flags
        // afterwards leaves it kinematic only.
        body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body->setMassProps(mMass, ToBt(mInertia));
        body->setCollisionFlags(flags);
        // setActivationState does not leave DISABLE_DEACTIVATION, so the forced call is needed;
        // otherwise a body that was once kinematic would never fall asleep.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    // Comes after the mass, because Bullet stores gravity as a force, acceleration times mass.
    if (mActorFlags & PxActorFlag::eDISABLE_GRAVITY)
        body->setGravity(btVector3(0, 0, 0));
    else if (mScene != nullptr)
        body->setGravity(ToBt(mScene->getGravity()));
    body->updateInertiaTensor();
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    return FromBt(static_cast<btRigidBody*>(mData->object)->getLinearVelocity());
}
PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return FromBt(static_cast<btRigidBody*>(mData->object)->getAngularVelocity());
}
void PxRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    body->setLinearVelocity(ToBt(v));
    // A zero velocity does not wake the body, so stopping a sleeping one leaves it asleep.
    if (autowake && mScene != nullptr && !v.isZero())
        wakeUp();
}
void PxRigidDynamic::setAngularVelocity(const PxVec3& w, bool autowake)
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    body->setAngularVelocity(ToBt(w));
    if (autowake && mScene != nullptr && !w.isZero())
        wakeUp();
}
void PxRigidDynamic::setMass(PxReal mass)
{
    mMass = mass;
    applyMassProperties();
}
void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    mInertia = inertia;
    applyMassProperties();
}
void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    // Read before the offset changes, since getGlobalPose divides by it. The actor and its shapes
    // stay put and only the body's origin moves: with the actor at x = 10 and the offset going
    // from 0 to 2, the body goes to 12 and a shape at local 0 becomes a child at -2.
    const PxTransform actorPose = getGlobalPose();
    mCMassLocalPose = pose;
    rebuildCollisionShape();
    auto* body = static_cast<btRigidBody*>(mData->object);
    const btTransform world = ToBt(actorPose * mCMassLocalPose);
    body->setCenterOfMassTransform(world);
    body->setInterpolationWorldTransform(world);
}
void PxRigidDynamic::setRigidBodyFlag(PxU8 flag, bool value)
{
    const PxU8 old = mBodyFlags;
    mBodyFlags = value ? (mBodyFlags | flag) : (mBodyFlags & ~flag);
    // The XOR leaves the bits that changed; unless the kinematic bit is among them, storing the
    // flags is all there is to do.
    if (((old ^ mBodyFlags) & PxRigidBodyFlag::eKINEMATIC) == 0)
        return;
    // A target set during an earlier kinematic phase must not come back to life.
    mHasKinematicTarget = false;
    PxScene* scene = mScene;
    // The world files static and kinematic bodies in another broadphase group.
    if (scene != nullptr)
        scene->kitData()->world->removeRigidBody(static_cast<btRigidBody*>(mData->object));
    // Must come before the body is added again, because the world picks the group from the
    // collision flags set here.
    applyMassProperties();
    if (scene != nullptr)
    {
        scene->kitData()->world->addRigidBody(static_cast<btRigidBody*>(mData->object));
        // Adding a body can set its gravity, so the actor's own settings are applied once more.
        applyMassProperties();
    }
    // The data stays the same, but each call draws a new filter version, so results kept under the
    // old one no longer match.
    for (PxShape* shape : mShapes)
        shape->setSimulationFilterData(shape->getSimulationFilterData());
}
void PxRigidDynamic::setSleepThreshold(PxReal value)
{
    mSleepThreshold = value;
    // The threshold is kinetic energy per unit mass, v * v / 2, while Bullet wants a speed: 0.005
    // gives sqrt(0.01) = 0.1. Negative values count as 0. The same number serves as the angular
    // limit.
    const float speed = std::sqrt(2.0f * std::max(value, 0.0f));
    static_cast<btRigidBody*>(mData->object)->setSleepingThresholds(speed, speed);
}
void PxRigidDynamic::setSolverIterationCounts(PxU32 position, PxU32 velocity)
{
    // Kept within 1 to 255: 0 becomes 1 and 300 becomes 255.
    mPositionIterations = std::clamp<PxU32>(position, 1, 255);
    mVelocityIterations = std::clamp<PxU32>(velocity, 1, 255);
}
void PxRigidDynamic::getSolverIterationCounts(PxU32& position, PxU32& velocity) const
{
    position = mPositionIterations;
    velocity = mVelocityIterations;
}
bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!mHasKinematicTarget || !(mBodyFlags & PxRigidBodyFlag::eKINEMATIC))
        return false;
    target = mKinematicTarget;
    return true;
}
// Only stores the target, in the actor's frame; the body does not move here. Ignored for an actor
// that is not kinematic or not in a scene.
void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!(mBodyFlags & PxRigidBodyFlag::eKINEMATIC) || mScene == nullptr)
        return;
    mKinematicTarget = target;
    mHasKinematicTarget = true;
}
void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if (mScene == nullptr || (mBodyFlags & PxRigidBodyFlag::eKINEMATIC))
        return;
    auto* body = static_cast<btRigidBody*>(mData->object);
    switch (mode)
    {
    // Bullet divides an impulse by the mass, whereas the velocity change below is added as it is.
    case PxForceMode::eIMPULSE:
        body->applyCentralImpulse(ToBt(force));
        break;
    case PxForceMode::eVELOCITY_CHANGE:
        body->setLinearVelocity(body->getLinearVelocity() + ToBt(force));
        break;
    case PxForceMode::eACCELERATION:
        // Bullet divides forces by the mass, so it is multiplied in first: 3 at mass 4 is applied
        // as a force of 12 and accelerates the body by 3.
        body->applyCentralForce(ToBt(force * mMass));
        break;
    default:
        body->applyCentralForce(ToBt(force));
        break;
    }
    if (autowake)
        wakeUp();
}
// An actor outside a scene counts as asleep.
bool PxRigidDynamic::isSleeping() const
{
    return mScene == nullptr || static_cast<btRigidBody*>(mData->object)->getActivationState() == ISLAND_SLEEPING;
}
void PxRigidDynamic::wakeUp()
{
    if (mScene != nullptr)
        static_cast<btRigidBody*>(mData->object)->activate(true);
}
void PxRigidDynamic::putToSleep()
{
    auto* body = static_cast<btRigidBody*>(mData->object);
    // Velocities are cleared so the body does not resume its old motion when woken.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

// ---- Shapes -------------------------------------------------------------------

PxShape::PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* material, PxU8 flags, void* btShape)
    : mActor(&actor)
    , mGeometry(geometry)
    , mFlags(flags)
    , mMaterial(material)
    , mBtShape(btShape)
{
    // One counter for all shapes, so a new shape at the address of a freed one still has a
    // different version.
    static std::atomic<PxU32> s_Version{1};
    mFilterVersion = s_Version++;
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->acquireReference();
    if (mMaterial != nullptr)
        mMaterial->acquireReference();
}

// Gives back what the constructor acquired. The Bullet shape goes first, while the mesh it was
// made from is still held.
PxShape::~PxShape()
{
    delete static_cast<btCollisionShape*>(mBtShape);
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->releaseReference();
    if (mMaterial != nullptr)
        mMaterial->releaseReference();
}

PxU32 KitDynamicsWorld::FilterVersion(PxShape* shape)
{
    return shape->kitFilterVersion();
}

// Like the three getters below, returns false and leaves out untouched when the shape holds
// another kind of geometry.
bool PxShape::getBoxGeometry(PxBoxGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eBOX)
        return false;
    out = mGeometry.box();
    return true;
}
bool PxShape::getSphereGeometry(PxSphereGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eSPHERE)
        return false;
    out = mGeometry.sphere();
    return true;
}
bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    out = mGeometry.triangleMesh();
    return true;
}
bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& out) const
{
    if (mGeometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    out = mGeometry.convexMesh();
    return true;
}

// Swaps the geometry for another of the same type. A different type, or one Bullet cannot
// represent, leaves the shape as it was.
void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (geometry.getType() != mGeometry.getType())
        return;
    btCollisionShape* replacement = MakeBulletShape(geometry);
    if (replacement == nullptr)
        return;
    // Remembered before storeAny overwrites it, and released last: if old and new are the same
    // mesh, its count never touches zero in between.
    PxKitMeshBase* oldMesh = KitMeshOf(mGeometry);
    mGeometry.storeAny(geometry);
    if (PxKitMeshBase* mesh = KitMeshOf(mGeometry))
        mesh->acquireReference();
    // The collision shape is rebuilt before the old shape goes, so nothing refers to it.
    void* old = mBtShape;
    mBtShape = replacement;
    mActor->rebuildCollisionShape();
    delete static_cast<btCollisionShape*>(old);
    if (oldMesh != nullptr)
        oldMesh->releaseReference();
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    mLocalPose = pose;
    // Bullet holds a copy of the child transform, and a lone shape may gain or lose its place as
    // the direct collision shape.
    mActor->rebuildCollisionShape();
}

void PxShape::setFlags(PxU8 flags)
{
    mFlags = flags;
    // Passes the unchanged data on just to draw a new filter version, so a change of flags is
    // noticed too.
    setSimulationFilterData(mSimulationFilterData);
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    // Starts in the upper half of the range while the constructor's counter starts at 1, so the
    // two do not meet until one has handed out some two billion numbers.
    static std::atomic<PxU32> s_Version{0x80000000u};
    mSimulationFilterData = data;
    mFilterVersion = s_Version++;
}

// A shape holds a single material: the first entry is taken and the rest are ignored. An empty
// list, a null or the current material changes nothing.
void PxShape::setMaterials(PxMaterial* const* materials, PxU16 count)
{
    if (count == 0 || materials[0] == nullptr || materials[0] == mMaterial)
        return;
    materials[0]->acquireReference();
    if (mMaterial != nullptr)
        mMaterial->releaseReference();
    mMaterial = materials[0];
}

// Writes at most one pointer and takes no reference for the caller.
PxU16 PxShape::getMaterials(PxMaterial** buffer, PxU16 bufferSize) const
{
    if (bufferSize == 0 || mMaterial == nullptr)
        return 0;
    buffer[0] = mMaterial;
    return 1;
}

PxTransform PxShape::worldPose() const
{
    // Local pose first, then the actor's: a shape at local x = 1 on an unrotated actor at x = 10
    // is at x = 11.
    return mActor->getGlobalPose() * mLocalPose;
}

} // namespace physx
