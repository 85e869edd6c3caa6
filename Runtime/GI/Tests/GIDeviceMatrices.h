#pragma once
// Three distinct matrices stored on a device before a render, to check that
// the render left them as they were.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/math/Matrix4x4.h"

struct SampleDeviceMatrices
{
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;

    void Store(GfxDevice& device)
    {
        world.MakeTranslation(Vector3f(1, 2, 3));
        view.MakeTranslation(Vector3f(0, 0, -5));
        projection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
        device.StoreViewTransform(view);
        device.SetWorldMatrixAndType(world, 0);
        device.StoreProjection(projection);
    }
    void ExpectOn(GfxDevice& device) const
    {
        for (int32_t i = 0; i < 16; ++i)
        {
            EXPECT_EQ(device.GetWorldMatrix().m_Data[i], world.m_Data[i]);
            EXPECT_EQ(device.GetViewMatrix().m_Data[i], view.m_Data[i]);
            EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]);
        }
    }
};
