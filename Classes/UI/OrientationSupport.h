#pragma once
// Orientation codes (1 portrait, 2 upside down, 3 landscape left, 4 landscape
// right in the engine's naming) and the rotations between them.
#include <cstdint>

#include "Platform/kit/Geometry.h"

namespace kit
{
class ViewController;
class View;
} // namespace kit

int32_t ClampOrientationCode(int32_t code);
int32_t ControllerOrientation(const kit::ViewController* controller);
kit::AffineTransform TransformForOrientation(int32_t code);
kit::AffineTransform TransformBetweenOrientations(int32_t from, int32_t to);
// The orientation a rotation by a multiple of 90 degrees leads to; any other
// angle is fatal.
int32_t OrientationAfterTransform(int32_t code, const kit::AffineTransform& transform);
void ApplyOrientationTransform(kit::ViewController* controller, kit::View* view, int32_t code);
