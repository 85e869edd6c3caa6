#pragma once
#include <cstdint>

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
