/*
 * Defines the two motion messages and the base class's set-up and teardown, where the user list is
 * emptied before the parent cleans up.
 */
#include "Runtime/animation/Motion.h"

ScriptMessageId kDidModifyMotion("OnDidModifyMotion", kMessageNoOptions);
ScriptMessageId kDidDeleteMotion("OnDidDeleteMotion", kMessageNoOptions);

VELTO_IMPLEMENT_OBJECT_CLASS(Motion, "Motion", "", 207, kClassAbstract)

Motion::Motion(MemoryLabel label)
    : NamedObject(label)
    , m_UserList(this)
{
}

Motion::~Motion() = default;

void Motion::CleanupBeforeDestroy()
{
    m_UserList.Clear();
    Super::CleanupBeforeDestroy();
}
