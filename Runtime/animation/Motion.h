#pragma once
// Motion (class ID 207): the abstract base of animation clips. It keeps the
// list of the objects that must hear of the motion's changes ("OnDidModifyMotion",
// "OnDidDeleteMotion") and declares the queries the Animator asks of a clip.
// Main thread only; users must not outlive CleanupBeforeDestroy, which empties
// the list.
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/UserList.h"

extern ScriptMessageId kDidModifyMotion;
extern ScriptMessageId kDidDeleteMotion;

class Motion : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Motion, NamedObject)

    explicit Motion(MemoryLabel label);
    ~Motion() override;

    void CleanupBeforeDestroy() override;

    virtual float GetLength() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the other list with this motion's users both ways.
    virtual void AddUser(UserList& other) { m_UserList.AddMutual(other); }

    void SendMessageToUsers(const ScriptMessageId& message) { m_UserList.SendMessage(message); }
    UserList& GetUserList() { return m_UserList; }

protected:
    UserList m_UserList;
};
