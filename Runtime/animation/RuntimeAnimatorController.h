#pragma once
// RuntimeAnimatorController (class ID 93): the abstract base of every asset an
// Animator can run. It keeps two user lists: the objects that use the
// controller (animators, override controllers), told of every change with
// "OnDidModifyAnimatorController", and the links to the clips it plays, so
// that a clip's change reaches the controller. Main thread only; users must
// not outlive CleanupBeforeDestroy, which empties both lists.
#include <cstdint>
#include <string>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/UserList.h"

class AnimationClip;
class MonoBehaviour;
struct AnimationSetBindings;
namespace sorvik
{
struct ControllerConstant;
}

extern ScriptMessageId kDidModifyAnimatorController;

// Which state-machine behaviours belong to which state.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
};

struct StateBehaviourRange
{
    StateKey first;
    StateRange second;
};

struct StateMachineBehaviourVectorDescription
{
    // In stored order.
    dynamic_array<StateBehaviourRange> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};
};

class RuntimeAnimatorController : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    explicit RuntimeAnimatorController(MemoryLabel label);
    ~RuntimeAnimatorController() override;

    // Tells every user once, then clears both lists.
    void CleanupBeforeDestroy() override;

    virtual const sorvik::ControllerConstant* GetControllerConstant() const = 0;
    virtual const AnimationSetBindings* GetAnimationSet() const = 0;
    virtual const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() const = 0;
    // The text of a name identifier; empty when unknown.
    virtual std::string StringFromID(uint32_t id) const = 0;
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;
    // No controller kind answers anything but 0 yet.
    virtual int32_t GetReservedQuery() const { return 0; }
    // Re-links the clip list with every clip reference that resolves.
    virtual void UpdateClipUsers();
    virtual dynamic_array<PPtr<AnimationClip>> CopyAnimationClips() const = 0;

    void SendMessageToUsers(const ScriptMessageId& message) { m_UserList.SendMessage(message); }
    // The users of the controller: a user links its own list here.
    UserList& GetUserList() { return m_UserList; }
    UserList& GetClipUserList() { return m_ClipUserList; }

protected:
    UserList m_UserList;
    UserList m_ClipUserList;
};
