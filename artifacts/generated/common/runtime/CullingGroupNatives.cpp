// The natives of VeltoEngine.CullingGroup: the wrapper owns its native group
// (made under the culling memory label) from creation until Dispose, or until
// its finaliser finds it never disposed of and calls FinalizerFailure. Both
// free the group and clear the field, so a second call frees nothing.
#include "Runtime/core/EngineLog.h"
#include "Runtime/lighting/CullingGroup.h"
#include "Runtime/memory/MemoryManager.h"
#include "Scripts/VeltoEngine/CullingGroup.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
void CullingGroupFree(VeltoEngine::CullingGroup* self)
{
    if (self == nullptr)
        return;
    auto* group = static_cast<::CullingGroup*>(self->m_Ptr);
    self->m_Ptr = nullptr;
    if (group != nullptr)
        VELTO_DELETE(group, kMemCulling);
}

void CullingGroupDispose(VeltoEngine::CullingGroup* self)
{
    CullingGroupFree(self);
}

// Runs on the collector's finaliser thread, which is why the message warns.
void CullingGroupFinalizerFailure(VeltoEngine::CullingGroup* self)
{
    EngineLog("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
              "likely result in a crash.",
              0, "", 0, kLogModeError, 0);
    CullingGroupFree(self);
}
} // namespace

void RegisterCullingGroupNatives()
{
    RegisterEngineNative("VeltoEngine.CullingGroup::Dispose", "", &CullingGroupDispose);
    RegisterEngineNative("VeltoEngine.CullingGroup::FinalizerFailure", "", &CullingGroupFinalizerFailure);
}
