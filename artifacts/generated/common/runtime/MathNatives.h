#pragma once
// What the math natives share with their tests and benchmarks.
#include "Runtime/math/AnimationCurve.h"

// Ascending time, keys with a NaN time last; equal times in any order.
void SortCurveKeysByTime(Keyframe* first, Keyframe* last);
