#pragma once
// The transform hierarchy module's entry points: connecting Transform to its
// trees, the hierarchy messages, and the scene side of the root list.
//
// Rules:
// - RegisterTransformModule registers the Transform class; it runs once at
//   start-up with the other class registrations. The class set-up creates the
//   two change dispatchers and the clean-up destroys them.
// - The scene manager (a later subsystem) supplies TransformSceneServices; until
//   it does there is no scene, and no root joins a list.
// Main thread only.
#include <cstdint>

class ScriptMessageId;
class Transform;
class TransformTree;
class VeltoScene;
template <typename Owner>
class ListElement;
using TransformRootListNode = ListElement<Transform>;

void RegisterTransformModule();

// The hierarchy messages. "OnTransformChanged" carries one int of
// TransformChangedFlags and has a message bit; the others go to scripts.
extern ScriptMessageId kOnTransformChanged;
extern ScriptMessageId kOnBeforeTransformParentChanged;
extern ScriptMessageId kOnTransformParentChanged;
extern ScriptMessageId kOnTransformChildrenChanged;
const ScriptMessageId& GetOnTransformChangedMessage();

struct TransformSceneServices
{
    // The scene being loaded (top of the loading stack), or null.
    VeltoScene* (*getLoadingScene)();
    // The active scene, or null.
    VeltoScene* (*getActiveScene)();
    // The sentinel of the scene's circular list of root transforms.
    TransformRootListNode* (*getRootList)(VeltoScene* scene);
};
// Null removes them.
void SetTransformSceneServices(const TransformSceneServices* services);
VeltoScene* GetLoadingSceneForTransforms();
VeltoScene* GetActiveSceneForTransforms();

// Appends the transform at the end of the scene's roots and records the scene;
// nothing when it is already linked (or without scene services).
void AddRootTransform(VeltoScene& scene, Transform& transform);
// Unlinks the transform when linked; its scene becomes null in any case.
void RemoveRootTransform(Transform& transform);

// Module helpers: each does nothing while its dispatcher does not exist.
void QueueTransformTree(TransformTree& tree);
void DispatchHierarchyEventSubtree(TransformTree& tree, int32_t slot, int32_t kind);
void DispatchHierarchyEventParents(TransformTree& tree, int32_t slot, int32_t kind);
uint32_t GetTransformSystemMask();
