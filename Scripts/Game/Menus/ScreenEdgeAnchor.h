#pragma once
// ScreenEdgeAnchor: moves its object once, at start, so that an edge of its
// renderer's world bounds touches a screen edge (plus a pixel margin),
// whatever the resolution; then disables itself. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class ScreenEdgeAnchor : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Camera> view;
    // 0 none, 1 top, 2 bottom.
    int32_t vertical = 0;
    // 0 none, 1 left, 2 right.
    int32_t horizontal = 0;
    float marginX = 0.0f;
    float marginY = 0.0f;

    void Start();
    void Align();

    static void DescribeClass(ambrel::ClassBuilder<ScreenEdgeAnchor>& c);
};
} // namespace tovanix
