#pragma once
// Avatar: the skeleton description an Animator evaluates against. It holds the
// avatar constant (sorvik/Avatar.h) as a stored blob in its own arena, with
// its size field in front ("m_AvatarSize", "m_Avatar"). A generic avatar is a
// skeleton with its poses and the name of every node; a humanoid one adds the
// human description and the maps between human bones and skeleton nodes.
//
// A loaded constant is checked before it is kept: an avatar whose counts or
// indices lead outside its records logs one error naming it and keeps no
// constant. Its users (Animators) hear "OnDidModifyAvatar" whenever the
// constant changes or goes. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/animation/sorvik/Allocator.h"
#include "Runtime/animation/sorvik/Xform.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/UserList.h"

namespace sorvik
{
struct AvatarConstant;
}

// A skeleton hierarchy to make an avatar from: node 0 is the object the
// Animator sits on, every other node names its parent, which comes before it.
struct AvatarSkeletonNode
{
    std::string name;
    int32_t parent = -1;
    sorvik::xform local;
};

struct AvatarSkeletonDescription
{
    std::vector<AvatarSkeletonNode> nodes;
    // Empty for a generic avatar; otherwise one entry per human bone (in the
    // order of sorvik::HumanBone), the node that carries it or -1.
    std::vector<int32_t> humanBones;
    // Sideways spacing the foot goals keep, in human scale units.
    float footSpacing = 0.0f;

    // Maps every human bone onto the node named after it ("Hips",
    // "LeftUpperLeg", …; the first of equal names), -1 where none is.
    void MapHumanBonesByName();
};

class Avatar : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Avatar, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    // The stored data gives this class no ID of its own; this one is ours,
    // chosen among the unused IDs below 1000, beside the controller's.
    static constexpr int32_t kClassID = 90;
    static constexpr int16_t kVersion = 1;
    static constexpr uint64_t kArenaBlockSize = 4096;

    Avatar(MemoryLabel label, ObjectCreationMode mode);
    ~Avatar() override;

    // Tells every user once, then empties the list.
    void CleanupBeforeDestroy() override;
    // A reload of an avatar in use tells its users.
    void OnLoaded(int32_t loadMode) override;

    // Null when the avatar has none (never built, or refused on load).
    const sorvik::AvatarConstant* GetConstant() const { return m_Avatar; }
    // The constant has a human whose skeleton has nodes.
    bool IsHuman() const;
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    UserList& GetUserList() { return m_UserList; }

    // Replaces the constant by one made from the hierarchy (generic, or
    // humanoid when bones are given) and tells the users. False with the
    // reason, and the avatar unchanged, when the description does not make
    // an avatar.
    bool BuildFromSkeleton(const AvatarSkeletonDescription& description, std::string& error);

private:
    void ReleaseConstant();

    sorvik::memory::ChainedAllocator m_Arena;
    sorvik::AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;
    UserList m_UserList;
};
