/*
 * Turns orientation codes into rotations and back, and fits views to them. TransformForOrientation
 * gives each code an angle measured from code 1, relative turns are built from those angles, and
 * OrientationAfterTransform maps a turn back to a code, so its tables must agree with those
 * angles.
 */
#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <cstdio>

#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/View.h"

// Codes above 4 become 1, while 0 and negative codes pass through unchanged.
int32_t ClampOrientationCode(int32_t code)
{
    return code > 4 ? 1 : code;
}

int32_t ControllerOrientation(const kit::ViewController* controller)
{
    return controller != nullptr ? ClampOrientationCode(controller->InterfaceOrientation()) : 1;
}

kit::AffineTransform TransformForOrientation(int32_t code)
{
    switch (code)
    {
    case 2:
        return kit::AffineTransform::Rotation(M_PI);
    case 3:
        return kit::AffineTransform::Rotation(M_PI_2);
    case 4:
        return kit::AffineTransform::Rotation(-M_PI_2);
    default:
        return kit::AffineTransform();
    }
}

// Undoes the first rotation, then applies the second: from 3 to 2 is -90 + 180, a turn of 90
// degrees.
kit::AffineTransform TransformBetweenOrientations(int32_t from, int32_t to)
{
    return TransformForOrientation(from).Inverted().Concat(TransformForOrientation(to));
}

int32_t OrientationAfterTransform(int32_t code, const kit::AffineTransform& transform)
{
    const float angle = std::atan2(static_cast<float>(transform.b), static_cast<float>(transform.a));
    // Rounding absorbs the float error of the rotation; a half turn may come out as 180 or -180.
    const int degrees = static_cast<int>(std::lround(static_cast<double>(angle) * 57.29577951308232));
    if (degrees == 0)
        return code;
    if (degrees != 90 && degrees != -90 && degrees != 180 && degrees != -180)
        ShellFatalAssert("rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");
    if (code < 1 || code > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        return code;
    }
    // Indexed by the current code, slot 0 being filler: code 3 turned by 90 degrees gives 2.
    static const int32_t kPlus90[] = {0, 3, 4, 2, 1};
    static const int32_t kMinus90[] = {0, 4, 3, 1, 2};
    static const int32_t kHalf[] = {0, 2, 1, 4, 3};
    return degrees == 90 ? kPlus90[code] : degrees == -90 ? kMinus90[code] : kHalf[code];
}

void ApplyOrientationTransform(kit::ViewController* controller, kit::View* view, int32_t code)
{
    if (view == nullptr)
        return;
    const kit::AffineTransform t = ShellFlags().iOS8OrLater
                                       ? TransformBetweenOrientations(ControllerOrientation(controller), code)
                                       : TransformForOrientation(code);
    // The turn from the old transform to the new one, so it must be taken before SetTransform. A
    // quarter turn swaps the sides: 320 by 480 becomes 480 by 320.
    const kit::AffineTransform r = view->Transform().Inverted().Concat(t);
    const double w = view->Bounds().width, h = view->Bounds().height;
    view->SetTransform(t);
    const kit::Rect frame = view->Frame();
    view->SetFrame({frame.x, frame.y, std::fabs(w * r.a + h * r.c), std::fabs(w * r.b + h * r.d)});
}
