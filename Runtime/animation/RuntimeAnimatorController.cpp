/*
 * Implements the shared part of animator controllers: announcing their destruction to users and
 * keeping links to the clips they play. Subclasses supply the clip list through
 * CopyAnimationClips, and UpdateClipUsers turns it into links.
 */
#include "Runtime/animation/RuntimeAnimatorController.h"

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

ScriptMessageId kDidModifyAnimatorController("OnDidModifyAnimatorController", kMessageNoOptions);

VELTO_IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", "", 93, kClassAbstract)

template <typename TransferFunction>
void RuntimeAnimatorController::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(RuntimeAnimatorController)

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label)
    : NamedObject(label)
    , m_UserList(this)
    , m_ClipUserList(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController() = default;

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // The message has to precede the clearing, as it is delivered through m_UserList.
    SendMessageToUsers(kDidModifyAnimatorController);
    m_UserList.Clear();
    m_ClipUserList.Clear();
    Super::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::UpdateClipUsers()
{
    const dynamic_array<PPtr<AnimationClip>> clips = CopyAnimationClips();
    // Dropping all links first lets a clip that left the list stop being linked, and gives the
    // duplicate search below an empty start.
    m_ClipUserList.Clear();
    m_ClipUserList.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        // A clip may be listed twice: one link is enough.
        AnimationClip* clip = reference.Resolve();
        // References that do not resolve are skipped, so the list may end up shorter than the
        // reserved size.
        if (clip == nullptr)
            continue;
        bool linked = false;
        for (size_t i = 0; i < m_ClipUserList.GetCount() && !linked; ++i)
            linked = m_ClipUserList.GetOtherOwner(i) == clip;
        if (!linked)
            clip->AddUser(m_ClipUserList);
    }
}
