/*
 * Keeps a constant list of class-ID pairs and a parallel list of pointer pairs that callers read.
 * Storage() builds the pointers on first use from the IDs alone, aiming each side at a filler
 * record; BindClassDependencyPairs later looks both IDs up in a registry and re-aims each side.
 * Everything is matched by row index: row i, pair i and filler records i belong together.
 * Rebinding changes the pointers inside the pairs, while the returned table stays at the same
 * address.
 */
#include "Runtime/objects/ClassDependencyPairs.h"

#include "Runtime/objects/ClassRegistry.h"

namespace
{
// Plain IDs let the list be a compile-time constant that needs no class record to exist yet. A
// class with several requirements takes several rows, as TextMesh (102) does with Transform (4)
// and MeshRenderer (23).
struct DependencyRow
{
    int32_t classID;
    int32_t requiredClassID;
};

// These values must equal the IDs the classes register with: a mismatch raises no error, the
// lookup just finds nothing and that side of the pair stays on its filler record.
enum : int32_t
{
    kTransform = 4,
    kParticleAnimator = 12,
    kEllipsoidParticleEmitter = 15,
    kCamera = 20,
    kMeshRenderer = 23,
    kRenderer = 25,
    kParticleRenderer = 26,
    kMeshFilter = 33,
    kRigidbody = 54,
    kCollider = 56,
    kMeshCollider = 64,
    kBoxCollider = 65,
    kAudioListener = 81,
    kAudioSource = 82,
    kGUILayer = 92,
    kTrailRenderer = 96,
    kTextMesh = 102,
    kLight = 108,
    kLineRenderer = 120,
    kFlareLayer = 124,
    kGUITexture = 131,
    kGUIElement = 133,
    kSphereCollider = 135,
    kSkinnedMeshRenderer = 137,
    kAudioBehaviour = 180,
    kParticleSystem = 198,
    kSpriteRenderer = 212,
    kCanvas = 223,
    kRectTransform = 224,
    // Components of features this build does not contain; no class registers
    // these IDs, so their rows never take effect.
    kAbsentComponent = 1000,
    // Absent components use offsets 0 to 59 (IDs 1000 to 1059) and absent requirements 0 to 12
    // (1100 to 1112), so the two ranges do not meet.
    kAbsentRequirement = 1100,
};

// Change the count in the header together with the rows: a row too many does not compile, but a
// row too few is filled with zeros and becomes the pair (0, 0).
constexpr DependencyRow kRows[kClassDependencyPairCount] = {
    {kCamera, kTransform},
    {kFlareLayer, kCamera},
    {kMeshFilter, kTransform},
    {kSkinnedMeshRenderer, kTransform},
    {kRenderer, kTransform},
    {kTrailRenderer, kTransform},
    {kLineRenderer, kTransform},
    {kMeshRenderer, kTransform},
    {kGUIElement, kTransform},
    {kGUITexture, kTransform},
    {kGUILayer, kCamera},
    {kLight, kTransform},
    {kSpriteRenderer, kTransform},
    {kSpriteRenderer, kTransform},
    {kParticleSystem, kTransform},
    {kRigidbody, kTransform},
    {kCollider, kTransform},
    {kBoxCollider, kTransform},
    {kSphereCollider, kTransform},
    {kMeshCollider, kTransform},
    {kAudioListener, kTransform},
    {kAudioSource, kTransform},
    {kTextMesh, kTransform},
    {kTextMesh, kMeshRenderer},
    {kCanvas, kRectTransform},
    {kEllipsoidParticleEmitter, kTransform},
    {kParticleAnimator, kTransform},
    {kParticleRenderer, kTransform},
    // 33 absent components that require a Transform.
    {kAbsentComponent + 0, kTransform},
    {kAbsentComponent + 1, kTransform},
    {kAbsentComponent + 2, kTransform},
    {kAbsentComponent + 3, kTransform},
    {kAbsentComponent + 4, kTransform},
    {kAbsentComponent + 5, kTransform},
    {kAbsentComponent + 6, kTransform},
    {kAbsentComponent + 7, kTransform},
    {kAbsentComponent + 8, kTransform},
    {kAbsentComponent + 9, kTransform},
    {kAbsentComponent + 10, kTransform},
    {kAbsentComponent + 11, kTransform},
    {kAbsentComponent + 12, kTransform},
    {kAbsentComponent + 13, kTransform},
    {kAbsentComponent + 14, kTransform},
    {kAbsentComponent + 15, kTransform},
    {kAbsentComponent + 16, kTransform},
    {kAbsentComponent + 17, kTransform},
    {kAbsentComponent + 18, kTransform},
    {kAbsentComponent + 19, kTransform},
    {kAbsentComponent + 20, kTransform},
    {kAbsentComponent + 21, kTransform},
    {kAbsentComponent + 22, kTransform},
    {kAbsentComponent + 23, kTransform},
    {kAbsentComponent + 24, kTransform},
    {kAbsentComponent + 25, kTransform},
    {kAbsentComponent + 26, kTransform},
    {kAbsentComponent + 27, kTransform},
    {kAbsentComponent + 28, kTransform},
    {kAbsentComponent + 29, kTransform},
    {kAbsentComponent + 30, kTransform},
    {kAbsentComponent + 31, kTransform},
    {kAbsentComponent + 32, kTransform},
    // 7 that require a Rigidbody.
    {kAbsentComponent + 33, kRigidbody},
    {kAbsentComponent + 34, kRigidbody},
    {kAbsentComponent + 35, kRigidbody},
    {kAbsentComponent + 36, kRigidbody},
    {kAbsentComponent + 37, kRigidbody},
    {kAbsentComponent + 38, kRigidbody},
    {kAbsentComponent + 39, kRigidbody},
    // 6 that require an AudioBehaviour.
    {kAbsentComponent + 40, kAudioBehaviour},
    {kAbsentComponent + 41, kAudioBehaviour},
    {kAbsentComponent + 42, kAudioBehaviour},
    {kAbsentComponent + 43, kAudioBehaviour},
    {kAbsentComponent + 44, kAudioBehaviour},
    {kAbsentComponent + 45, kAudioBehaviour},
    // 1 that requires a SkinnedMeshRenderer.
    {kAbsentComponent + 46, kSkinnedMeshRenderer},
    // 13 that require another absent class.
    {kAbsentComponent + 47, kAbsentRequirement + 0},
    {kAbsentComponent + 48, kAbsentRequirement + 1},
    {kAbsentComponent + 49, kAbsentRequirement + 2},
    {kAbsentComponent + 50, kAbsentRequirement + 3},
    {kAbsentComponent + 51, kAbsentRequirement + 4},
    {kAbsentComponent + 52, kAbsentRequirement + 5},
    {kAbsentComponent + 53, kAbsentRequirement + 6},
    {kAbsentComponent + 54, kAbsentRequirement + 7},
    {kAbsentComponent + 55, kAbsentRequirement + 8},
    {kAbsentComponent + 56, kAbsentRequirement + 9},
    {kAbsentComponent + 57, kAbsentRequirement + 10},
    {kAbsentComponent + 58, kAbsentRequirement + 11},
    {kAbsentComponent + 59, kAbsentRequirement + 12},
};

// The table points into this same object, so an instance must not be copied or moved once it is
// constructed.
struct DependencyTableStorage
{
    ClassDependencyPair pairs[kClassDependencyPairCount];
    // Records of no class, one per pair side, for IDs not registered.
    RuntimeClassInfo unbound[kClassDependencyPairCount][2];
    ClassDependencyTable table;

    DependencyTableStorage()
    {
        for (int32_t i = 0; i < kClassDependencyPairCount; ++i)
        {
            // Only the ID is set; the type index keeps its unassigned default, which tells a
            // filler record from a numbered class.
            unbound[i][0].m_ClassID = kRows[i].classID;
            unbound[i][1].m_ClassID = kRows[i].requiredClassID;
            pairs[i] = ClassDependencyPair{&unbound[i][0], &unbound[i][1]};
        }
        table = ClassDependencyTable{pairs, kClassDependencyPairCount};
    }
};

// The function-local static is built on the first call, so the table is ready even for a caller
// that runs during static initialisation.
DependencyTableStorage& Storage()
{
    static DependencyTableStorage s_Storage;
    return s_Storage;
}
} // namespace

const ClassDependencyTable& ClassDependencyPairs()
{
    return Storage().table;
}

void BindClassDependencyPairs(const ClassRegistry& registry)
{
    DependencyTableStorage& storage = Storage();
    // Each call starts from the IDs in kRows, not from the current pointers, so binding again
    // gives a complete new result: a side found earlier but missing now returns to its filler
    // record.
    for (int32_t i = 0; i < kClassDependencyPairCount; ++i)
    {
        const RuntimeClassInfo* first = registry.FindByClassID(kRows[i].classID);
        const RuntimeClassInfo* required = registry.FindByClassID(kRows[i].requiredClassID);
        // The sides are decided independently: with Camera (20) registered and Transform (4) not,
        // pair 0 gets the registered record on the left and unbound[0][1] on the right.
        storage.pairs[i].m_Class = first != nullptr ? first : &storage.unbound[i][0];
        storage.pairs[i].m_RequiredClass = required != nullptr ? required : &storage.unbound[i][1];
    }
}
