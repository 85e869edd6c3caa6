#pragma once
// Replaying a rendering command buffer on the current device inside a
// camera's or light's rendering, and putting the device back as it was
// afterwards. Main thread only.
#include <cstdint>

class RenderingCommandBuffer;
class RenderNodeQueue;
struct PassApplyContext;

enum CommandBufferExecuteFlags : uint32_t
{
    // Leave the device as the commands left it.
    kCommandBufferKeepState = 1,
};

// Runs the buffer's commands in stream order. A command id that names no
// command, or a command whose payload the stream does not hold whole, ends
// the replay with an error. Unless keepState, the replay then gives back the
// shadow maps' sampling and filter modes, (when a command changed them) the
// colour surfaces with their textures, the depth surface and the cube face,
// the context's stencil flag (1 while the commands run), the depth bias and
// the world, view and projection matrices.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, PassApplyContext& context, RenderNodeQueue* nodes,
                          uint32_t flags);

// The geometry a draw-renderer command draws: the node's first sub-mesh plus
// the command's, which at or past the node's sub-mesh count (when it has
// one) becomes the last.
uint32_t CommandBufferDrawSubMesh(int32_t firstSubMesh, int32_t subMeshCount, int32_t subMesh);

// Installs the replay as the command buffers' executor (player start-up).
void RegisterCommandBufferExecution();
