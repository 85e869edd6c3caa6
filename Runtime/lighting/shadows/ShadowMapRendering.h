#pragma once
// Drawing the shadow map of one ShadowMapJobHeader once its setup job is
// done: a temporary depth texture cleared to the far value, and for each pass
// (cascade, cube face or the spot frustum) the pass's matrices, viewport and
// bias constants, then its casters sorted by two-sidedness, material and
// depth and drawn through the render loops' batcher.
//
// Threads: the calling (render-loop) thread issues the passes in order; the
// caster runs of a pass may be drawn as device jobs, which only read the
// header and write their own draw list.
#include <cstdint>
#include <vector>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/math/Matrix4x4.h"

class CommandBufferEventLists;
class GfxDevice;
struct JobSyncPoint;
class RenderNodeQueue;
class ShadowMapJobHeader;
struct PassApplyContext;
struct ShadowCasterEntry;
struct ShadowCasterRecord;
struct ShadowCullingData;

// The light's command-buffer pass mask: spot 1024, point face f 1 << f,
// directional cascade c 64 << c; pass -1 asks for all the light's passes.
uint32_t ShadowPassMask(int32_t lightType, int32_t pass);

// A device job draws at least 128 caster records.
constexpr int32_t kShadowCastersPerJob = 128;
// Jobs per pass for n records when the device allows deviceJobs jobs.
int32_t ShadowCasterJobsPerPass(int32_t recordCount, int32_t deviceJobs);
// The first record and record count of run k of jobsPerPass runs: every run
// has n / jobsPerPass records, the last takes the rest.
void ShadowCasterRun(int32_t recordCount, int32_t jobsPerPass, int32_t run, int32_t& first, int32_t& count);

struct ShadowCasterDraw
{
    uint64_t key = 0;
    int32_t record = 0;
    int32_t entry = 0;
};
// Appends one draw per caster entry of the record. The key, most significant
// first: bit 63 two-sided, bits 40-62 the material, bits 24-39 the node's
// sort word, bits 16-23 the sub-mesh (not statically batched), bits 0-15 the
// first static sub-mesh or the depth of the record's centre x 16383.
void MakeShadowCasterDrawKeys(const ShadowCasterRecord& record, int32_t recordIndex, const RenderNodeQueue& nodes,
                              const std::vector<ShadowCasterEntry>& entries, const Matrix4x4f& cullingWorldToClip,
                              std::vector<ShadowCasterDraw>& draws);

// Draws the casters whose mask (recordMasks[i] when given, else the record's
// cascade mask) has passBit, sorted by key, with the user depth bias (1, 1)
// meanwhile (restored after).
void DrawShadowCasters(int32_t passBit, const Matrix4x4f& cullingWorldToClip, PassApplyContext& context,
                       const std::vector<ShadowCasterRecord>& records, const std::vector<ShadowCasterEntry>& entries,
                       RenderNodeQueue& nodes, bool dynamicBatching, const int32_t* recordMasks);

// One device job of a pass: the casters of the masks drawn with the device's
// render-state flag cleared meanwhile (restored after).
void RenderShadowCasterJob(GfxDevice& device, int32_t passBit, const Matrix4x4f& cullingWorldToClip,
                           PassApplyContext& context, const std::vector<ShadowCasterRecord>& records,
                           const std::vector<ShadowCasterEntry>& entries, RenderNodeQueue& nodes, const int32_t* masks);

// Light command-buffer events: 0 and 1 around the whole shadow map, 2 and 3
// around the screen-space mask, 4 and 5 around each shadow pass.
enum LightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenSpaceMask = 2,
    kLightEventAfterScreenSpaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};
// Replays the light's buffers of the event whose flag mask shares a bit with
// mask (-1 for all). Renderers the buffers draw get nodes of their own, so
// the caster nodes never move under a running pass. Answers how many ran.
int32_t RunLightCommandBuffers(const CommandBufferEventLists& buffers, int32_t event, int32_t mask,
                               PassApplyContext& context);

// One pass of a shadow map: the records split into jobsPerPass runs, each
// drawn as a device job (after dependency) through RenderShadowCasterJob
// with a copy of the pass context. A run draws its own records with their
// cascade masks (cascadeMasks), the given per-record masks (recordMasks,
// one per record, tested against passBit) or mask 1.
void RenderShadowCasterPass(GfxDevice& device, int32_t passBit, int32_t jobsPerPass,
                            const Matrix4x4f& cullingWorldToClip, const PassApplyContext& context,
                            const std::vector<ShadowCasterRecord>& records,
                            const std::vector<ShadowCasterEntry>& entries, RenderNodeQueue& nodes, bool cascadeMasks,
                            JobSyncPoint* dependency, const std::vector<int32_t>* recordMasks = nullptr);

// The casters of one cube face: mask 1 for each record whose box is not
// outside the four side planes (left, right, bottom, top) of the face's
// world-to-clip matrix, else 0. The near and far planes are left out: the
// face's range is the light's, which caster culling already applied.
void ShadowCubeFaceMasks(const Matrix4x4f& faceWorldToClip, const std::vector<ShadowCasterRecord>& records,
                         std::vector<int32_t>& masks);

// The shadow map of the header (a temporary render texture the caller gives
// back to the pool), or 0 when none could be made.
RenderTextureID RenderShadowMap(ShadowMapJobHeader& header, PassApplyContext& context);
