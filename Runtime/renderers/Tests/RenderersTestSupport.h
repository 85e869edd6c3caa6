#pragma once
// Helpers of the renderer tests: a concrete mesh-type renderer with a unit
// local box, a component that records the visibility messages of its game
// object (and can act on one), and a fixture that brings up the object model
// with transforms, the culling scene and the update manager.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererUpdateManager.h"

class TestMeshRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(TestMeshRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()
public:
    TestMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    // The stored sorting-layer ID has no setter of its own.
    void SetSortingLayerIDForTest(int32_t id) { m_SortingLayerID = id; }
};

class VisibilityRecorder : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(VisibilityRecorder, Velto::Component)
public:
    VisibilityRecorder(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass();
    static std::vector<std::string>& Log();
    std::string m_Name;
    std::function<void(VisibilityRecorder&, const std::string&)> m_Action;
};

class LineRenderer;

class RenderersFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A game object named name with a transform, a visibility recorder and an
    // enabled TestMeshRenderer, active.
    TestMeshRenderer& AddRendererObject(const char* name, bool enabled = true);
    // A game object named name with a transform and a reset, loaded
    // LineRenderer (its class registered by the test program).
    LineRenderer& AddLine(const char* name);
    void DestroyRendererObject(TestMeshRenderer& renderer);
    CullingScene& Scene() { return GetCullingScene(); }

    std::vector<GameObject*> m_Objects;
};
