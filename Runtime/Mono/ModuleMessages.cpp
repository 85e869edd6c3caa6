/*
 * Defines the message identifiers that the physics, animation and particle modules send, each with
 * its name, its delivery options and the class of its argument, if it has one. They are globals,
 * so their constructors run during static initialisation, in the order they are written here.
 * GetModuleMessages lists their addresses in that same order. Argument classes that belong to a
 * module start as placeholder records in this file; UseColliderParameterClass later points the
 * three 3D trigger messages at the real collider class.
 */
#include "Runtime/Mono/ModuleMessages.h"

#include "Runtime/objects/GameObject.h"

namespace
{
// Unregistered class records: their type index is unassigned, so no object
// matches them until a module registers the class itself.
RuntimeClassInfo s_ColliderClass;
// Nothing in this file replaces these three records, unlike the Collider one, so the 2D trigger,
// 2D joint and composite messages keep them.
RuntimeClassInfo s_CompositeCollider2DClass;
RuntimeClassInfo s_Collider2DClass;
RuntimeClassInfo s_Joint2DClass;

// Runs while the globals below are being constructed, so GetMessageParameterClass has to give a
// usable pointer before main.
const RuntimeClassInfo* Param(MessageParameterType type)
{
    return GetMessageParameterClass(type);
}

constexpr int32_t kToScripts = kMessageSendToScripts;
// The totals beside these sets follow from the single options 1 (to scripts), 4 (to scripts when
// enabled) and 8 (message bit): 1 + 4 + 8 = 13, 1 + 8 = 9 and 4 + 8 = 12.
constexpr int32_t kToEnabledScriptsWithBit =
    kMessageSendToScripts | kMessageSendToScriptsWhenEnabled | kMessageUsesMessageBit;         // 13
constexpr int32_t kToScriptsWithBit = kMessageSendToScripts | kMessageUsesMessageBit;          // 9
// Leaves out the plain send-to-scripts option, so it is 12 and not 13; kOnDidVelocityChange is its
// one user.
constexpr int32_t kEnabledWithBit = kMessageSendToScriptsWhenEnabled | kMessageUsesMessageBit; // 12
} // namespace

// The definitions must stay below the placeholder records and option sets they use. Moving one
// changes the order in which it registers, so the list in GetModuleMessages has to move with it.
ScriptMessageId kOnAnimatorMove("OnAnimatorMove", kToEnabledScriptsWithBit);
// Has none of the script options: its RootMotionData argument is meant for an engine receiver,
// which answers through the consumed field.
ScriptMessageId kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageNoOptions,
                                       Param(kMessageParameterRootMotionData));
ScriptMessageId kOnAnimatorIK("OnAnimatorIK", kToEnabledScriptsWithBit, Param(kMessageParameterInt));
// The only message here whose argument is a GameObject, taken from that class's own record, so it
// needs no placeholder.
ScriptMessageId kOnParticleCollision("OnParticleCollision", kToScripts, GameObject::GetClassInfoStatic());
ScriptMessageId kOnParticleTrigger("OnParticleTrigger", kToScripts);
ScriptMessageId kOnTriggerEnter("OnTriggerEnter", kToScripts, &s_ColliderClass);
ScriptMessageId kOnTriggerExit("OnTriggerExit", kToScripts, &s_ColliderClass);
// Stay carries the message bit while Enter and Exit do not; the three collision messages below all
// carry it.
ScriptMessageId kOnTriggerStay("OnTriggerStay", kToScriptsWithBit, &s_ColliderClass);
ScriptMessageId kOnCollisionEnter("OnCollisionEnter", kToScriptsWithBit, Param(kMessageParameterCollision));
ScriptMessageId kOnCollisionExit("OnCollisionExit", kToScriptsWithBit, Param(kMessageParameterCollision));
ScriptMessageId kOnCollisionStay("OnCollisionStay", kToScriptsWithBit, Param(kMessageParameterCollision));
ScriptMessageId kOnJointBreak("OnJointBreak", kToScripts, Param(kMessageParameterFloat));
ScriptMessageId kOnDidVelocityChange("OnDidVelocityChange", kEnabledWithBit, Param(kMessageParameterVector3f));
// Like OnAnimatorMoveBuiltin, the two composite messages have no script options set.
ScriptMessageId kOnCompositeColliderAdded("OnCompositeColliderAdded", kMessageNoOptions, &s_CompositeCollider2DClass);
ScriptMessageId kOnCompositeColliderRemoved("OnCompositeColliderRemoved", kMessageNoOptions,
                                            &s_CompositeCollider2DClass);
ScriptMessageId kOnCollisionEnter2D("OnCollisionEnter2D", kToScriptsWithBit, Param(kMessageParameterCollision2D));
ScriptMessageId kOnCollisionExit2D("OnCollisionExit2D", kToScriptsWithBit, Param(kMessageParameterCollision2D));
ScriptMessageId kOnCollisionStay2D("OnCollisionStay2D", kToScriptsWithBit, Param(kMessageParameterCollision2D));
ScriptMessageId kOnTriggerEnter2D("OnTriggerEnter2D", kToScripts, &s_Collider2DClass);
ScriptMessageId kOnTriggerExit2D("OnTriggerExit2D", kToScripts, &s_Collider2DClass);
ScriptMessageId kOnTriggerStay2D("OnTriggerStay2D", kToScripts, &s_Collider2DClass);
ScriptMessageId kOnJointBreak2D("OnJointBreak2D", kToScripts, &s_Joint2DClass);

const ScriptMessageId* const* GetModuleMessages()
{
    // The array size is fixed by kModuleMessageCount: one initialiser too many fails to compile,
    // but one too few leaves a null pointer at the end. A new message therefore needs its
    // definition, its line here and a higher count.
    static const ScriptMessageId* const s_Messages[kModuleMessageCount] = {&kOnAnimatorMove,
                                                                           &kOnAnimatorMoveBuiltin,
                                                                           &kOnAnimatorIK,
                                                                           &kOnParticleCollision,
                                                                           &kOnParticleTrigger,
                                                                           &kOnTriggerEnter,
                                                                           &kOnTriggerExit,
                                                                           &kOnTriggerStay,
                                                                           &kOnCollisionEnter,
                                                                           &kOnCollisionExit,
                                                                           &kOnCollisionStay,
                                                                           &kOnJointBreak,
                                                                           &kOnDidVelocityChange,
                                                                           &kOnCompositeColliderAdded,
                                                                           &kOnCompositeColliderRemoved,
                                                                           &kOnCollisionEnter2D,
                                                                           &kOnCollisionExit2D,
                                                                           &kOnCollisionStay2D,
                                                                           &kOnTriggerEnter2D,
                                                                           &kOnTriggerExit2D,
                                                                           &kOnTriggerStay2D,
                                                                           &kOnJointBreak2D};
    return s_Messages;
}

const RuntimeClassInfo* GetColliderParameterClass()
{
    // Gives the placeholder's address even after UseColliderParameterClass has switched the
    // messages to another class.
    return &s_ColliderClass;
}

void UseColliderParameterClass(const RuntimeClassInfo* collider)
{
    // Only the 3D trigger messages take a collider directly; the collision messages use the
    // collision parameter type instead. Passing null puts the placeholder back, so the messages no
    // longer refer to the class set before.
    for (ScriptMessageId* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        message->SetParameterClass(collider != nullptr ? collider : &s_ColliderClass);
}
