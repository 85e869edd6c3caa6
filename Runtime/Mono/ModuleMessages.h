#pragma once
// The script messages of the physics, animation and particle modules. They are
// registered here, before main, so that the message registry numbers them and
// script classes cache their receivers even before those modules exist; the
// modules send them.
#include <cstdint>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/MessageRegistry.h"

// The data of "OnAnimatorMoveBuiltin": the animator's root motion of a frame.
// The receiver (a rigid body) sets consumed when it moved the object itself.
struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight = 0.0f;
    uint8_t consumed = 0;
};

extern ScriptMessageId kOnAnimatorMove;
extern ScriptMessageId kOnAnimatorMoveBuiltin;
extern ScriptMessageId kOnAnimatorIK;
extern ScriptMessageId kOnParticleCollision;
extern ScriptMessageId kOnParticleTrigger;
extern ScriptMessageId kOnTriggerEnter;
extern ScriptMessageId kOnTriggerExit;
extern ScriptMessageId kOnTriggerStay;
extern ScriptMessageId kOnCollisionEnter;
extern ScriptMessageId kOnCollisionExit;
extern ScriptMessageId kOnCollisionStay;
extern ScriptMessageId kOnJointBreak;
extern ScriptMessageId kOnDidVelocityChange;
extern ScriptMessageId kOnCompositeColliderAdded;
extern ScriptMessageId kOnCompositeColliderRemoved;
extern ScriptMessageId kOnCollisionEnter2D;
extern ScriptMessageId kOnCollisionExit2D;
extern ScriptMessageId kOnCollisionStay2D;
extern ScriptMessageId kOnTriggerEnter2D;
extern ScriptMessageId kOnTriggerExit2D;
extern ScriptMessageId kOnTriggerStay2D;
extern ScriptMessageId kOnJointBreak2D;

// The 22 identifiers above, in registration order.
inline constexpr int kModuleMessageCount = 22;
const ScriptMessageId* const* GetModuleMessages();

// The placeholder records of the 2D-physics parameter classes, which no module
// registers in this build (they fail every type test), and of Collider, until
// the physics module names its own class with UseColliderParameterClass.
const RuntimeClassInfo* GetColliderParameterClass();
// The trigger messages' argument is then a collider of that class, so script
// handlers taking a Collider are accepted.
void UseColliderParameterClass(const RuntimeClassInfo* collider);
