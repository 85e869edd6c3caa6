#pragma once
// Frustum corners, frustum slices and their bounding spheres, and light pyramids.
// Corner order everywhere: the images of the normalised-device cube corners
// (-1,-1,-1), (+1,-1,-1), (+1,+1,-1), (-1,+1,-1), then the same four with z = +1;
// the first four lie on the near plane. Pure functions, any thread.
#include "Runtime/math/Vector3.h"

class Matrix4x4f;

// The cube corners through a clip-to-world matrix with perspective divide; a
// corner whose w is within 1e-7 of zero comes out as (0, 0, 0).
void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f (&outCorners)[8]);

// The slice between the fractions nearFraction and farFraction of the way from
// the near face to the far face. out may be corners.
void SplitFrustumCorners(const Vector3f (&corners)[8], Vector3f (&outCorners)[8], float nearFraction,
                         float farFraction);

// A sphere around a frustum slice, built from corners 0, 3, 5 and 7: centred on
// the far face when that holds the near corners, else the sphere through the
// four. For slices that are symmetric about their axis it holds all eight.
void BoundingSphereOfFrustumSlice(const Vector3f (&corners)[8], Vector3f& outCenter, float& outRadius);

// The apex (the matrix's translation) and the four base points of a pyramid
// along local +z: distance along z, base half size distance / divisor.
void GetPyramidPoints(const Matrix4x4f& localToWorld, float distance, float divisor, Vector3f (&outPoints)[5]);
