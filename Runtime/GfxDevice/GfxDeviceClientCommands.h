/*
 * Binds each device operation to one macro that fixes its command id, its gate, its flags and who
 * writes the code. A generator passes its own macro as X and the slot's return type, name,
 * parameters and arguments behind it; the entry calls X back with its four values in front. On the
 * client, VELTO_CLIENT_DECL pastes the mode onto a prefix to pick the override's shape, and GEN
 * ends in EmitGenerated, which tests the gate, writes the id and then the arguments, submits, and
 * waits last. PRE, HAND and ANSWER merely declare the override, so changing an entry to one of
 * them also needs a definition written by hand.
 */
#pragma once
// How each device operation of GfxDeviceSlots.h crosses to the render thread:
// one entry per slot, named after the operation, so that the client's
// overrides and the worker's dispatch are both generated from the slot list
// and a slot without an entry here does not compile.
//
// VELTO_GFX_CMD_<Name>(X, ...) expands to X(command id, gate, flags, mode, ...)
//   gate  S: written while the client serializes (the render thread owns the
//            context, or a display list is being recorded);
//         T: written whenever the client is threaded, also while the main
//            thread borrows the context;
//         E: either of the two;
//         X: never written.
//   flags kGfxCmdSubmit: published to the render thread at once;
//         kGfxCmdWait: the client waits until the render thread executed it;
//         kGfxCmdPublish: the render thread releases its reads after it.
//   mode  GEN: client override and worker handler generated, the payload is
//              the operation's arguments in order (GfxCommandCodec.h);
//         PRE: as GEN on the worker; the client's override is written by
//              hand (it mirrors state first) and emits the generated payload;
//         HAND: both sides written by hand (data blocks, records, replies);
//         OWNED: no command; a threaded client borrows the native context
//              and calls the device on the main thread (the operation hands
//              back objects or fills caller memory that cannot wait);
//         ANSWER: the client answers by hand without a command;
//         NONE: the client keeps the GfxDevice body.
#include <cstdint>

// Single bits, so that an entry can combine them and EmitGenerated can test each with &.
// FinishCommands, for example, carries 1 | 2 = 3 and therefore submits and then waits;
// CreateSparseTexture carries all three, 7.
enum GfxCommandFlags : uint32_t
{
    // Without this bit the entry leaves its bytes in the stream until a later submit. A
    // SetBlendState followed by DrawBuffers, for example, becomes visible to the render thread at
    // the latest with the draw's submit.
    kGfxCmdSubmit = 1,
    // Each entry that waits also submits, and EmitGenerated submits first: the client must not
    // block on a command the render thread has not been shown. Keep the two bits together in new
    // entries.
    kGfxCmdWait = 2,
    // Concerns the reading end of the ring: space the render thread has consumed can be written
    // again once its reads are released. EmitGenerated does not look at this bit, so it changes
    // nothing in what the client writes.
    kGfxCmdPublish = 4,
};

// The most compute handles, textures or buffers one command carries: the
// render thread reads them into fixed arrays.
inline constexpr int32_t kGfxMaxComputeHandles = 16;

// The commands that belong to no slot.
enum GfxCommandId : uint32_t
{
    // Equal to the id of ForgetCachedState, and kGfxCmdLast to that of SyncAsyncResourceUpload, so
    // the two bounds enclose the ids of the table, 10001 to 10181. An id added above 10181 has to
    // move the upper bound with it.
    kGfxCmdFirst = 10001,
    // The ids without a slot share one number space with the table: this one lies between
    // SetWireframe (10105) and CreateBuffer (10107). A new slot command must avoid these values
    // too, because the id is what tells commands apart in the stream.
    kGfxCmdQuit = 10106,
    // Not reached through a generated override: helpers write such ids themselves with
    // WriteCommandId and publish them with Submit, so no gate or flags from the table apply.
    kGfxCmdDynamicVBOChunk = 10114,
    kGfxCmdDynamicVBODraw = 10115,
    kGfxCmdDisplayListCall = 10117,
    kGfxCmdDisplayListEnd = 10118,
    kGfxCmdLast = 10181,
};

// clang-format off
#define VELTO_GFX_CMD_ForgetCachedState(X, ...) X(10001, S, (0), PRE, __VA_ARGS__)
// The X in the gate position is also the macro's parameter, so it is replaced by the name of the
// macro passed in. Nothing reads it: the client's ANSWER, OWNED and NONE declarations use neither
// id, gate nor flags, which is why these entries can carry 0 and (0).
#define VELTO_GFX_CMD_BeforePluginEvent(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_AfterPluginEvent(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetNativeApiLevel(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// NONE declares no override, so the call runs the base body on the client object itself. Whatever
// such a body must do on the render thread has to go through other operations that the client does
// override.
#define VELTO_GFX_CMD_SetShaderHardwareTier(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetMaxBufferedFrames(X, ...) X(10002, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_Clear(X, ...) X(10003, S, (kGfxCmdSubmit | kGfxCmdPublish), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetFlipProjection(X, ...) X(10006, S, (0), PRE, __VA_ARGS__)
// GEN suits operations whose result the caller does not need from the real device. Once the
// command is written, EmitGenerated returns ThreadedAnswer: true for bool, a value-initialized Ret
// otherwise, whatever the render thread later finds. With the gate closed the real device's own
// result is returned.
#define VELTO_GFX_CMD_BlendBarrier(X, ...) X(10007, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_GetGraphicsJobThreadCount(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetMinItemsPerGraphicsJob(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// The state creators do not wait: the caller gets a client record at once, and the owner of the
// real device fills it in later. The client keeps one map per state kind, keyed by a byte vector,
// through which CreateState can find an existing record.
#define VELTO_GFX_CMD_CreateBlendState(X, ...) X(10008, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateDepthState(X, ...) X(10009, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateStencilState(X, ...) X(10010, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateRasterState(X, ...) X(10011, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
// The argument may be a client record whose real object does not exist yet. That works in the
// stream because the create command was written earlier and runs first; on the direct path
// GfxTranslateRecord turns the record into what the real device expects.
#define VELTO_GFX_CMD_SetBlendState(X, ...) X(10012, S, (0), GEN, __VA_ARGS__)
// Ids do not follow the slot order: 10015 stands here between 10012 and 10013. Look through the
// whole table before taking a number, not just at the neighbouring lines.
#define VELTO_GFX_CMD_SetRasterState(X, ...) X(10015, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetDepthState(X, ...) X(10013, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetStencilState(X, ...) X(10014, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetRecordedValue(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// PRE because GetSRGBWrite has no command and is answered on the client. The setter has to mirror
// the value before it emits, or the getter would lag behind what the caller has just set.
// Wireframe, viewport and scissor follow the same pattern.
#define VELTO_GFX_CMD_SetSRGBWrite(X, ...) X(10016, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetSRGBWrite(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SetInvertWinding(X, ...) X(10004, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetForcedCullMode(X, ...) X(10005, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetWireframe(X, ...) X(10105, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetWireframe(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SetWorldMatrixAndType(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
// The matrix getters below keep the base body and so read the client object's own state. The
// stores must therefore update that state as well as emit their command; as GEN they would change
// the render thread's matrices alone.
#define VELTO_GFX_CMD_StoreWorldTransform(X, ...) X(10017, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_StoreViewTransform(X, ...) X(10018, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_StoreProjection(X, ...) X(10019, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_UpdateViewProjectionMatrices(X, ...) X(10020, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetWorldViewMatrix(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetWorldMatrix(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetViewMatrix(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetProjectionMatrix(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetDeviceProjectionMatrix(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_AdjustProjectionForDevice(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetTransformWinding(X, ...) X(10025, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetViewport(X, ...) X(10026, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetViewport(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SetScissorRect(X, ...) X(10029, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_DisableScissor(X, ...) X(10030, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_IsScissorEnabled(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetScissorRect(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SetTextures(X, ...) X(10031, S, (0), HAND, __VA_ARGS__)
// Gate E is open when the client is threaded or serializing. A threaded client that has borrowed
// the context still writes the command, and so does an unthreaded client recording a display list;
// the direct call remains for a client that is neither.
#define VELTO_GFX_CMD_SetTextureParams(X, ...) X(10032, E, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetShaderPropertiesCopied(X, ...) X(10033, S, (0), HAND, __VA_ARGS__)
// Travels like 10033 despite the different name: WriteSheetCommand serves both ids and copies the
// sheet's values into one block.
#define VELTO_GFX_CMD_SetShaderPropertiesShared(X, ...) X(10034, S, (0), HAND, __VA_ARGS__)
// Gate T with a wait: on a threaded client the program is created by the render thread even while
// the main thread holds the context, and the caller resumes after the command has run.
#define VELTO_GFX_CMD_CreateGpuProgram(X, ...) X(10174, T, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetShadersMainThread(X, ...) X(10035, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_IsShaderActive(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyShaderProgramData(X, ...) X(10036, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyGpuProgram(X, ...) X(10167, T, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetUniformBlockData(X, ...) X(10037, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateBuffer(X, ...) X(10107, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UpdateBuffer(X, ...) X(10109, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
// Writes no command, so the render thread first hears of the write from 10110, which
// EndBufferWrite emits.
#define VELTO_GFX_CMD_BeginBufferWrite(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_EndBufferWrite(X, ...) X(10110, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DeleteBuffer(X, ...) X(10108, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_GetVertexDeclaration(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// Gate T differs from the S of the state setters above. While the main thread borrows the context,
// S is closed and a setter goes straight to the real device, whereas a draw is still written to
// the stream.
#define VELTO_GFX_CMD_DrawBuffers(X, ...) X(10112, T, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DrawBuffersIndirect(X, ...) X(10113, T, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ScheduleGeometryJobs(X, ...) X(10041, T, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
// Dynamic geometry jobs fill a chunk of the client's threaded dynamic buffer
// (the base on the client), which the caller then draws through the client.
#define VELTO_GFX_CMD_ScheduleDynamicGeometryJobs(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_EndGeometryJob(X, ...) X(10040, T, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_EndAllGeometryJobs(X, ...) X(10039, T, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
// OWNED costs a threaded client two waited commands per call: 10131 to take the context and 10130
// to give it back, the latter from the window's destructor after the device has returned. During a
// display-list recording it also sets cannotRecord, so EndDisplayListRecording then hands out null
// and returns false.
#define VELTO_GFX_CMD_WaitForGeometryJobs(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
// Dynamic batches are built by the base on the client: the meshes are read
// while the caller's pointers are good, and the vertices reach the render
// thread through the client's threaded dynamic buffer.
#define VELTO_GFX_CMD_BeginDynamicBatch(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_AppendToDynamicBatch(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_EndDynamicBatch(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
// Gate T leaves display lists of an unthreaded client alone: while it records, m_Serializing is
// true but m_Threaded is false, so the gate is closed and the real device is called at once
// instead of a command being recorded.
#define VELTO_GFX_CMD_CountSetPassCall(X, ...) X(10047, T, (0), GEN, __VA_ARGS__)
// Written even while the main thread holds the context, so the release runs after the commands
// queued before it, which may still use the object.
#define VELTO_GFX_CMD_ReleaseSharedObject(X, ...) X(10048, T, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ReleaseSharedTextureData(X, ...) X(10049, T, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ReleaseSharedRenderData(X, ...) X(10050, T, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateGpuSkinPoseBuffer(X, ...) X(10051, T, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DeleteGpuSkinPoseBuffer(X, ...) X(10052, T, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UpdateSkinPoseBuffer(X, ...) X(10053, T, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SkinOnGpu(X, ...) X(10054, T, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateRenderColorSurface(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateRenderDepthSurface(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyRenderSurface(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
// Publish without Submit: the two bits act on opposite ends of the stream. The client does not
// hurry this command out, but the render thread gives back the space it has read once the command
// has run.
#define VELTO_GFX_CMD_ResolveColorSurface(X, ...) X(10061, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ResolveDepthIntoTexture(X, ...) X(10062, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_DiscardContents(X, ...) X(10059, S, (kGfxCmdPublish), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_ClearRestoreFlags(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ClearRestoreFlag(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveRenderColorSurface(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveRenderDepthSurface(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveRenderTargetCount(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveRenderTargets(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveTargetWidth(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetActiveTargetHeight(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_IsActiveTargetBackBuffer(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetBackBufferColorSurface(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_GetBackBufferDepthSurface(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_StoreBackBufferSurfaces(X, ...) X(10063, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_GetRenderSurfaceRecordSize(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_AllocRenderSurface(X, ...) X(10127, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_FreeRenderSurface(X, ...) X(10129, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateColorSurfaceObject(X, ...) X(10055, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateDepthSurfaceObject(X, ...) X(10056, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroySurfaceObject(X, ...) X(10058, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyRenderSurface(X, ...) X(10128, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_InitSurfaceFromExisting(X, ...) X(10057, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SupportsRenderTextureSize(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SetSurfaceStorePolicy(X, ...) X(10064, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateTextureID(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_ReleaseTextureID(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_RegisterNativeTexture(X, ...) X(10066, S, (kGfxCmdSubmit), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_UnregisterNativeTexture(X, ...) X(10067, S, (kGfxCmdSubmit), GEN, __VA_ARGS__)
// Written by hand because the pixel data has to travel along with the arguments; WriteUpload takes
// a header and a data block for this. Gate E covers both a borrowed context and a recording.
#define VELTO_GFX_CMD_UploadTexture2D(X, ...) X(10068, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadTextureSubData2D(X, ...) X(10069, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadTextureCube(X, ...) X(10070, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadTexture3D(X, ...) X(10071, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DeleteTexture(X, ...) X(10074, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadTexture2DArray(X, ...) X(10072, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadTextureCubeArray(X, ...) X(10073, E, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_GenerateMips(X, ...) X(10065, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyTexture(X, ...) X(10077, E, (kGfxCmdPublish), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyTextureSlice(X, ...) X(10078, E, (kGfxCmdPublish), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyTextureRegion(X, ...) X(10079, E, (kGfxCmdPublish), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateSparseTexture(X, ...) X(10075, S, (kGfxCmdSubmit | kGfxCmdWait | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UploadSparseTextureTile(X, ...) X(10076, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_IsReadyToRender(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_PublishVertexDeclarations(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_BeginFrame(X, ...) X(10080, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_EndFrame(X, ...) X(10081, S, (0), PRE, __VA_ARGS__)
// Has no command of its own; presenting crosses as 10082 from PresentFrameToDisplay. That command
// submits, so it also publishes BeginFrame and EndFrame commands still waiting in the stream, as
// these two carry no flags.
#define VELTO_GFX_CMD_PresentFrame(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_PresentFrameToDisplay(X, ...) X(10082, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ReleaseDynamicBuffers(X, ...) X(10116, T, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_IsValidState(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_HandleInvalidState(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookD(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// Returns as soon as the command is submitted, so the back end may not have flushed yet. A caller
// that needs the work done uses FinishCommands, whose wait bit makes EmitGenerated call
// WaitForWorker; a worker without thread is then run on the spot.
#define VELTO_GFX_CMD_FlushCommands(X, ...) X(10084, S, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_FinishCommands(X, ...) X(10085, S, (kGfxCmdSubmit | kGfxCmdWait), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_InsertCpuFence(X, ...) X(10086, T, (kGfxCmdSubmit), HAND, __VA_ARGS__)
// Answered from the client's own counter, without asking the render thread. The counter is a
// uint32_t, so after 4294967295 comes 0, and a plain less-than between two fences is wrong across
// that step.
#define VELTO_GFX_CMD_GetNextCpuFence(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_WaitOnCpuFence(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// Waits, because the main thread may not use the native context before the render thread has let
// go of it.
#define VELTO_GFX_CMD_AcquireThreadOwnership(X, ...) X(10131, T, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
// The gate must be T: this is called while the main thread holds the context, when the client does
// not serialize. With S the gate would be closed at that moment and the render thread would never
// be told to take the context back.
#define VELTO_GFX_CMD_ReleaseThreadOwnership(X, ...) X(10130, T, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateVertex(X, ...) X(10087, S, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
// Normal, colour and texture coordinates do not submit; the vertex that follows does, and its
// submit publishes them too. Normal, colour, vertex thus makes three commands but one submit.
#define VELTO_GFX_CMD_ImmediateNormal(X, ...) X(10088, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateColor(X, ...) X(10089, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateTexCoordAll(X, ...) X(10090, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateTexCoord(X, ...) X(10091, S, (kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateBegin(X, ...) X(10092, S, (kGfxCmdSubmit), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ImmediateEnd(X, ...) X(10093, S, (kGfxCmdSubmit | kGfxCmdPublish), PRE, __VA_ARGS__)
// Waits so that the pixels have been read by the time the call returns. ReadbackImage and
// GetComputeBufferData wait likewise, while SetComputeBufferData, which only sends data, does not.
#define VELTO_GFX_CMD_ReadPixels(X, ...) X(10094, S, (kGfxCmdSubmit | kGfxCmdWait | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ReadbackImage(X, ...) X(10095, S, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_GrabIntoRenderTexture(X, ...) X(10096, S, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_BeforeDrawCall(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_AfterDrawCall(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetActiveContext(X, ...) X(10097, S, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ResetFrameStats(X, ...) X(10098, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_BeginFrameStats(X, ...) X(10099, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_EndFrameStats(X, ...) X(10100, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SaveFrameStats(X, ...) X(10101, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_RestoreFrameStats(X, ...) X(10102, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SynchronizeStats(X, ...) X(10103, T, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetUserDepthBias(X, ...) X(10104, S, (kGfxCmdPublish), PRE, __VA_ARGS__)
// Keeps the base body, so it reads the client object; SetUserDepthBias is PRE to keep that value
// current.
#define VELTO_GFX_CMD_GetUserDepthBias(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetTextureName(X, ...) X(10175, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetRenderSurfaceName(X, ...) X(10176, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetBufferName(X, ...) X(10177, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetGpuProgramName(X, ...) X(10178, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetInsideBatchedDraw(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookC(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_RecreateResources(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_SubmitCommands(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ResolveDefaultRenderTextureFormat(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ResolveDefaultHDRRenderTextureFormat(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetNativeCurrentDrawable(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
// The caller needs the native object at once, which a queued command could not give. With no
// device attached, CallInOwnershipWindow returns Ret{} before it opens the window, so a pointer
// result is null and nothing is waited for.
#define VELTO_GFX_CMD_GetNativeTexturePointer(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
#define VELTO_GFX_CMD_GetNativeBuffer(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
#define VELTO_GFX_CMD_GetNativeBufferSecondary(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
#define VELTO_GFX_CMD_GetNativeComputeBuffer(X, ...) X(0, X, (0), OWNED, __VA_ARGS__)
#define VELTO_GFX_CMD_GetUnderlyingRenderSurface(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_IssuePluginEvent(X, ...) X(10141, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_IssuePluginCallback(X, ...) X(10142, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_NextUniqueId(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookA(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetComputeBufferData(X, ...) X(10143, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_GetComputeBufferData(X, ...) X(10144, S, (kGfxCmdSubmit | kGfxCmdWait | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetComputeBufferCounter(X, ...) X(10145, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyComputeBufferCount(X, ...) X(10146, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetRandomWriteTargetTexture(X, ...) X(10147, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetRandomWriteTargetBuffer(X, ...) X(10148, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_ClearRandomWriteTargets(X, ...) X(10149, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_HasRandomWriteTargets(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateComputeProgram(X, ...) X(10150, S, (kGfxCmdSubmit), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyComputeProgram(X, ...) X(10151, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_ResolveComputeProgramResources(X, ...) X(10152, S, (kGfxCmdSubmit | kGfxCmdWait), HAND, __VA_ARGS__)
// The client hands out the ids itself, counting from 1, so creation need not wait for the render
// thread. FindConstantBuffers turns ids into records for at most 16 at a time; a count of 17 is
// logged and refused.
#define VELTO_GFX_CMD_CreateComputeConstantBuffers(X, ...) X(10153, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyComputeConstantBuffers(X, ...) X(10154, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateComputeBuffer(X, ...) X(10155, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_DestroyComputeBuffer(X, ...) X(10156, S, (0), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_SetComputeProgramUniform(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_UpdateComputeConstantBuffers(X, ...) X(10157, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_UpdateComputeResources(X, ...) X(10159, S, (kGfxCmdPublish), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_SetComputeProgram(X, ...) X(10158, S, (0), HAND, __VA_ARGS__)
// Carries no flags, so a dispatch stays in the stream until something later submits. Code that
// needs its result has to follow it with a waiting operation such as GetComputeBufferData.
#define VELTO_GFX_CMD_DispatchComputeProgram(X, ...) X(10160, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DispatchComputeProgramIndirect(X, ...) X(10161, S, (0), HAND, __VA_ARGS__)
#define VELTO_GFX_CMD_DrawNullGeometry(X, ...) X(10162, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_DrawNullGeometryIndirect(X, ...) X(10163, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_DrawProceduralIndexed(X, ...) X(10164, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_DrawProceduralIndexedIndirect(X, ...) X(10165, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SelectStereoEyeBuffer(X, ...) X(10168, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookB(X, ...) X(10169, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SetStereoScaleOffset(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_ForwardToStereoDevice(X, ...) X(10170, S, (0), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_SupportsGraphicsJobs(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_GetBackEndValue(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookF(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_ReservedHookE(X, ...) X(10179, S, (kGfxCmdSubmit), PRE, __VA_ARGS__)
#define VELTO_GFX_CMD_AsyncResourceUpload(X, ...) X(10180, S, (kGfxCmdSubmit | kGfxCmdPublish), GEN, __VA_ARGS__)
// Submits but does not wait: despite its name the client returns before the render thread has
// necessarily executed it.
#define VELTO_GFX_CMD_SyncAsyncResourceUpload(X, ...) X(10181, S, (kGfxCmdSubmit), GEN, __VA_ARGS__)
#define VELTO_GFX_CMD_GetJobRecordingContext(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_CanSkipFrameJobSync(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_SaveBuiltinState(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_RestoreBuiltinState(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyBuiltinStateFrom(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_RunJobsWithDevice(X, ...) X(0, X, (0), NONE, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateClientRecord(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_CopyClientRecord(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_ReleaseClientRecord(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
#define VELTO_GFX_CMD_CreateDynamicVBO(X, ...) X(0, X, (0), ANSWER, __VA_ARGS__)
// The client keeps its own record of the active colour and depth surfaces, which lets the
// active-target queries above be answered without a command. The hand-written override has to keep
// that record in step with what 10060 sends.
#define VELTO_GFX_CMD_ApplyRenderTargets(X, ...) X(10060, S, (kGfxCmdSubmit | kGfxCmdPublish), HAND, __VA_ARGS__)
// clang-format on
