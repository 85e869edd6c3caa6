#pragma once
// The render loops' benchmark scene: opaque nodes on a grid of 20 × 10
// columns, 50 depths deep, each drawn with one of the given materials
// (chosen by a fixed-seed generator) and batched alike.
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/shaders/Material.h"

inline void AddBenchGridNodes(RenderNodeQueue& queue, int count, const std::vector<Material*>& materials,
                              RenderNodeCallback draw)
{
    std::mt19937 random(7);
    for (int i = 0; i < count; ++i)
    {
        RenderNode& node = queue.GetNode(queue.AddNode());
        const Vector3f position(static_cast<float>(i % 20), static_cast<float>(i / 20 % 10), 5.0f + (i % 50));
        node.worldMatrix.MakeIdentity();
        node.worldBounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.materialCount = 1;
        node.materials =
            static_cast<RenderNodeMaterial*>(queue.MainThreadBuffer().Allocate(sizeof(RenderNodeMaterial)));
        node.materials[0].shared = materials[random() % materials.size()]->AcquireSharedData();
        node.materials[0].customRenderQueue = -1;
        node.customRender = draw;
        node.batchingKey[0] = 3;
    }
}
