/*
 * Holds two small scripts, one that hands its transform to the shared helper once at start and one
 * whose coroutine logs a counter.
 */
#include "Scripts/Game/Effects/DepthPlacement.h"

#include <string>

#include "Platform/corlib/Coroutine.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
void DepthHeightPlacer::Start()
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    // A destroyed helper counts as none, as its script reference would.
    if (!VeltoEngine::Object::Exists(helper))
        Raise<System::NullReferenceException>("No live HelperClass instance");
    // Reached only with a live helper, as the raise above leaves before the transform is touched.
    helper->ApplyDepthHeightToTransform(get_transform());
}

void DepthHeightPlacer::DescribeClass(ambrel::ClassBuilder<DepthHeightPlacer>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}

Ref<System::Collections::IEnumerator> DebugFrameCounter::CountFrames()
{
    // The loop has no exit condition; the yield hands control back after each line, and without it
    // the first resume would never return.
    for (int32_t frame = 0;; ++frame)
    {
        VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text("Frame counter: " + std::to_string(frame))));
        co_yield nullptr;
    }
}

void DebugFrameCounter::DescribeClass(ambrel::ClassBuilder<DebugFrameCounter>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(DebugFrameCounter, CountFrames);
}
} // namespace tovanix
