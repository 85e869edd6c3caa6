#pragma once
// The frame number the glyph stamps and the text-mesh cache run on: the time
// manager's frame count, or a value tests set. Main thread.
#include <cstdint>

namespace TextRendering
{
int32_t GetTextFrameCount();
// Tests: a fixed frame number instead of the time manager's (-1 clears it).
void SetTextFrameCountForTests(int32_t frame);
} // namespace TextRendering
