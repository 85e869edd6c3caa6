#pragma once
// DepthHeightPlacer sets a static battlefield object's height from its depth
// once, at start, by the rule moving units apply (HelperClass).
// DebugFrameCounter is a diagnostic coroutine that logs a running frame count.
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class DepthHeightPlacer : public VeltoEngine::MonoBehaviour
{
public:
    // NullReferenceException without a live HelperClass; the height stays.
    void Start();
    static void DescribeClass(ambrel::ClassBuilder<DepthHeightPlacer>& c);
};

class DebugFrameCounter : public VeltoEngine::MonoBehaviour
{
public:
    // Logs the text followed by 0, 1, 2 ..., one line per frame; never ends.
    Ref<System::Collections::IEnumerator> CountFrames();
    static void DescribeClass(ambrel::ClassBuilder<DebugFrameCounter>& c);
};
} // namespace tovanix
