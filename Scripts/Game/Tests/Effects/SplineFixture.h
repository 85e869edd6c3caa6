#pragma once
// The effects world with spline helpers: objects whose children are laid at
// given world positions, and vector comparisons.
#include <initializer_list>

#include <gtest/gtest.h>

#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace GameTests
{
class SplineFixture : public MeshEffectsFixture
{
protected:
    static Ref<VeltoEngine::Transform> TransformOfObject(GameObject* object)
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object))->get_transform();
    }
    // One child per point, in order, at that world position.
    void AddChildren(GameObject* parent, std::initializer_list<VeltoEngine::Vector3> points)
    {
        for (VeltoEngine::Vector3 point : points)
        {
            Ref<VeltoEngine::Transform> child = TransformOfObject(MakeObject("Node"));
            child->set_position(point);
            child->SetParent(TransformOfObject(parent));
        }
    }
    static void ExpectNear(VeltoEngine::Vector3 actual, VeltoEngine::Vector3 expected, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(actual.x, expected.x, tolerance);
        EXPECT_NEAR(actual.y, expected.y, tolerance);
        EXPECT_NEAR(actual.z, expected.z, tolerance);
    }
};
} // namespace GameTests
