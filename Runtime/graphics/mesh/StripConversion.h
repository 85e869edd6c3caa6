#pragma once
// Triangle strips of 16-bit indices as triangle lists: degenerate positions
// (two equal indices) are skipped, and odd positions swap their first two
// indices so that every triangle keeps the strip's winding. The alternation
// follows the position in the strip, not the number of triangles emitted.
#include <cstdint>
#include <vector>

uint32_t CountStripTriangles(const uint16_t* strip, int32_t count);
// The output holds 3 x CountStripTriangles indices.
void StripToTriangleList16(const uint16_t* strip, int32_t count, uint16_t* output);
void StripToTriangleList32(const uint16_t* strip, int32_t count, uint32_t* output);
void AppendStripAsTriangleList(const uint16_t* strip, int32_t count, std::vector<uint32_t>& output);
