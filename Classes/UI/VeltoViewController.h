#pragma once
#include <cstdint>
#include <memory>

#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/View.h"
#include "Runtime/platform/ShellInterface.h"

// A root controller; orientation 0 follows the device (the mask the engine
// permits), 1 to 4 keep that one orientation.
class VeltoViewControllerBase : public kit::ViewController
{
public:
    explicit VeltoViewControllerBase(int32_t fixedOrientation)
        : m_Fixed(fixedOrientation)
    {
        if (fixedOrientation != 0)
            SetInterfaceOrientation(fixedOrientation);
    }
    int32_t FixedOrientation() const { return m_Fixed; }
    int SupportedInterfaceOrientations() const override
    {
        if (m_Fixed != 0)
            return 1 << m_Fixed;
        if (!IsAutorotationRequested())
            ShellAssertionFailure("VeltoDefaultViewController should be used only if velto is set to autorotate");
        int mask = 0;
        for (int32_t n = 1; n <= 4; ++n)
            if (OrientationPermitted(n))
                mask |= 1 << n;
        return mask;
    }
    void ViewWillAppear() override
    {
        if (m_Fixed != 0 && VeltoAppController::Current() != nullptr)
            VeltoAppController::Current()->UpdateAppOrientation(m_Fixed);
        ShellPostViewControllerNotification("kVeltoViewWillAppear");
    }

private:
    int32_t m_Fixed;
};

// The root controllers: the auto-rotating one, and one for each orientation
// it keeps. UIKit names the landscape orientations the other way round, so the
// landscape-left-only controller keeps code 4 and the right-only one code 3.
class VeltoDefaultViewController final : public VeltoViewControllerBase
{
public:
    VeltoDefaultViewController()
        : VeltoViewControllerBase(0)
    {
    }
};
class VeltoPortraitOnlyViewController final : public VeltoViewControllerBase
{
public:
    VeltoPortraitOnlyViewController()
        : VeltoViewControllerBase(1)
    {
    }
};
class VeltoPortraitUpsideDownOnlyViewController final : public VeltoViewControllerBase
{
public:
    VeltoPortraitUpsideDownOnlyViewController()
        : VeltoViewControllerBase(2)
    {
    }
};
class VeltoLandscapeRightOnlyViewController final : public VeltoViewControllerBase
{
public:
    VeltoLandscapeRightOnlyViewController()
        : VeltoViewControllerBase(3)
    {
    }
};
class VeltoLandscapeLeftOnlyViewController final : public VeltoViewControllerBase
{
public:
    VeltoLandscapeLeftOnlyViewController()
        : VeltoViewControllerBase(4)
    {
    }
};

// The controller for an orientation code: 0 the auto-rotating one, 1 to 4 the
// one that keeps it; null for any other code.
inline std::unique_ptr<VeltoViewControllerBase> NewRootViewController(int32_t orientation)
{
    switch (orientation)
    {
    case 0:
        return std::make_unique<VeltoDefaultViewController>();
    case 1:
        return std::make_unique<VeltoPortraitOnlyViewController>();
    case 2:
        return std::make_unique<VeltoPortraitUpsideDownOnlyViewController>();
    case 3:
        return std::make_unique<VeltoLandscapeRightOnlyViewController>();
    case 4:
        return std::make_unique<VeltoLandscapeLeftOnlyViewController>();
    default:
        return nullptr;
    }
}
