/*
 * Boxes the eight transformed corners of an entry's local bounds and derives the rectangle vectors
 * and the flat flag from that one box.
 */
#include "Runtime/canvas/CanvasElementEntry.h"

#include <cmath>

void UpdateEntryCanvasBounds(CanvasElementEntry& entry)
{
    CanvasBounds out;
    if (!entry.localBounds.IsEmpty())
    {
        for (int corner = 0; corner < 8; ++corner)
        {
            // Each bit of corner picks one axis: corner 5 (binary 101) takes max x, min y, max z.
            const Vector3f p((corner & 1) ? entry.localBounds.max[0] : entry.localBounds.min[0],
                             (corner & 2) ? entry.localBounds.max[1] : entry.localBounds.min[1],
                             (corner & 4) ? entry.localBounds.max[2] : entry.localBounds.min[2]);
            const Vector3f q = entry.matrix.MultiplyPoint3(p);
            out.Encapsulate(CanvasBounds::FromMinMax(q.x, q.y, q.z, q.x, q.y, q.z));
        }
    }
    // Empty local bounds leave out at +inf / -inf, which also makes flat false.
    entry.canvasBounds = out;
    entry.rectLow[0] = out.min[0];
    entry.rectLow[1] = out.min[1];
    // With the far sides negated, one four-way compare of rectLow <= another entry's rectHigh
    // tests overlap. A box of x 2..5, y 1..4 gives rectLow (2, 1, -5, -4).
    entry.rectLow[2] = -out.max[0];
    entry.rectLow[3] = -out.max[1];
    entry.rectHigh[0] = out.max[0];
    entry.rectHigh[1] = out.max[1];
    entry.rectHigh[2] = -out.min[0];
    entry.rectHigh[3] = -out.min[1];
    entry.flat = std::fabs(out.min[2]) <= 0.001f && std::fabs(out.max[2]) <= 0.001f;
}
