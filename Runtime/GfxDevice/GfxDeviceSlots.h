// The device's operations in slot order: one list that declares the virtual
// interface of GfxDevice and GfxThreadableDevice and generates the recording
// device, so the two cannot drift apart. Slots 0 and 1 are the destructors.
//
// VELTO_GFX_SLOT(slot, kind, return type, name, (parameters), (arguments))
//   kind BASE: the base class gives a body.
//   kind PURE: no base body; the recording device answers the type's empty value.
//   kind PREC: no base body; the recording device gives a hand-written one.
//   kind BREC: a base body, and a hand-written one in the recording device.
// VELTO_GFX_THREADABLE_SLOT: the three operations GfxThreadableDevice adds.
//
// No include guard: the file is expanded once per use.
// clang-format off
#define VELTO_GFX_DEVICE_SLOTS(VELTO_GFX_SLOT) \
VELTO_GFX_SLOT(2, BASE, void, ForgetCachedState, (), ()) \
VELTO_GFX_SLOT(3, BASE, void, BeforePluginEvent, (), ()) \
VELTO_GFX_SLOT(4, BASE, void, AfterPluginEvent, (), ()) \
VELTO_GFX_SLOT(5, BASE, int32_t, GetNativeApiLevel, (), ()) \
VELTO_GFX_SLOT(6, BASE, void, SetShaderHardwareTier, (int32_t tier), (tier)) \
VELTO_GFX_SLOT(7, BASE, void, SetMaxBufferedFrames, (int32_t count), (count)) \
VELTO_GFX_SLOT(8, PURE, void, Clear, (uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil), (flags, color, depth, stencil)) \
VELTO_GFX_SLOT(9, BASE, void, SetFlipProjection, (bool flip), (flip)) \
VELTO_GFX_SLOT(10, BASE, void, BlendBarrier, (), ()) \
VELTO_GFX_SLOT(11, BASE, int32_t, GetGraphicsJobThreadCount, (), ()) \
VELTO_GFX_SLOT(12, BASE, int32_t, GetMinItemsPerGraphicsJob, (), ()) \
VELTO_GFX_SLOT(13, PREC, const DeviceBlendState*, CreateBlendState, (const BlendStateDesc& desc), (desc)) \
VELTO_GFX_SLOT(14, PREC, const DeviceDepthState*, CreateDepthState, (const DepthStateDesc& desc), (desc)) \
VELTO_GFX_SLOT(15, PREC, const DeviceStencilState*, CreateStencilState, (const StencilStateDesc& desc), (desc)) \
VELTO_GFX_SLOT(16, PREC, const DeviceRasterState*, CreateRasterState, (const RasterStateDesc& desc), (desc)) \
VELTO_GFX_SLOT(17, PURE, void, SetBlendState, (const DeviceBlendState* state), (state)) \
VELTO_GFX_SLOT(18, PURE, void, SetRasterState, (const DeviceRasterState* state), (state)) \
VELTO_GFX_SLOT(19, PURE, void, SetDepthState, (const DeviceDepthState* state), (state)) \
VELTO_GFX_SLOT(20, PURE, void, SetStencilState, (const DeviceStencilState* state, int32_t reference), (state, reference)) \
VELTO_GFX_SLOT(21, BASE, void, SetRecordedValue, (int32_t value), (value)) \
VELTO_GFX_SLOT(22, PREC, void, SetSRGBWrite, (bool enabled), (enabled)) \
VELTO_GFX_SLOT(23, PREC, bool, GetSRGBWrite, (), ()) \
VELTO_GFX_SLOT(24, PREC, void, SetInvertWinding, (bool invert), (invert)) \
VELTO_GFX_SLOT(25, PREC, void, SetForcedCullMode, (int32_t mode), (mode)) \
VELTO_GFX_SLOT(26, PURE, void, SetWireframe, (bool enabled), (enabled)) \
VELTO_GFX_SLOT(27, PURE, bool, GetWireframe, (), ()) \
VELTO_GFX_SLOT(28, BASE, void, SetWorldMatrixAndType, (const Matrix4x4f& matrix, uint32_t transformType), (matrix, transformType)) \
VELTO_GFX_SLOT(29, BASE, void, StoreWorldTransform, (const Matrix4x4f& matrix), (matrix)) \
VELTO_GFX_SLOT(30, BASE, void, StoreViewTransform, (const Matrix4x4f& matrix), (matrix)) \
VELTO_GFX_SLOT(31, BASE, void, StoreProjection, (const Matrix4x4f& matrix), (matrix)) \
VELTO_GFX_SLOT(32, BASE, void, UpdateViewProjectionMatrices, (), ()) \
VELTO_GFX_SLOT(33, BASE, const Matrix4x4f&, GetWorldViewMatrix, (), ()) \
VELTO_GFX_SLOT(34, BASE, const Matrix4x4f&, GetWorldMatrix, (), ()) \
VELTO_GFX_SLOT(35, BASE, const Matrix4x4f&, GetViewMatrix, (), ()) \
VELTO_GFX_SLOT(36, BASE, const Matrix4x4f&, GetProjectionMatrix, (), ()) \
VELTO_GFX_SLOT(37, BASE, const Matrix4x4f&, GetDeviceProjectionMatrix, (), ()) \
VELTO_GFX_SLOT(38, BASE, void, AdjustProjectionForDevice, (Matrix4x4f& matrix, bool glClipSpace, bool flip), (matrix, glClipSpace, flip)) \
VELTO_GFX_SLOT(39, PURE, void, SetTransformWinding, (bool odd), (odd)) \
VELTO_GFX_SLOT(40, PURE, void, SetViewport, (const GfxRect& rect), (rect)) \
VELTO_GFX_SLOT(41, PURE, GfxRect, GetViewport, (), ()) \
VELTO_GFX_SLOT(42, PURE, void, SetScissorRect, (const GfxRect& rect), (rect)) \
VELTO_GFX_SLOT(43, PURE, void, DisableScissor, (), ()) \
VELTO_GFX_SLOT(44, PURE, bool, IsScissorEnabled, (), ()) \
VELTO_GFX_SLOT(45, PURE, GfxRect, GetScissorRect, (), ()) \
VELTO_GFX_SLOT(46, PURE, void, SetTextures, (int32_t stage, int32_t count, const TextureBinding* bindings), (stage, count, bindings)) \
VELTO_GFX_SLOT(47, PURE, void, SetTextureParams, (int32_t textureID, int32_t dimension, int32_t filter, int32_t wrap, int32_t anisotropy, bool hasMipmaps, int32_t settings, float mipBias, int32_t shadowSamplingMode), (textureID, dimension, filter, wrap, anisotropy, hasMipmaps, settings, mipBias, shadowSamplingMode)) \
VELTO_GFX_SLOT(48, PURE, void, SetShaderPropertiesCopied, (const ShaderPropertySheet& sheet), (sheet)) \
VELTO_GFX_SLOT(49, BASE, void, SetShaderPropertiesShared, (const ShaderPropertySheet& sheet), (sheet)) \
VELTO_GFX_SLOT(50, BASE, GpuProgram*, CreateGpuProgram, (int32_t type, const char* source, GpuProgramCreateOutput* output), (type, source, output)) \
VELTO_GFX_SLOT(51, PURE, void, SetShadersMainThread, (GpuProgram* const* programs, const GpuProgramParameters* const* parameters, GpuProgramValueSource* source, const ShaderPropertySheet* sheet), (programs, parameters, source, sheet)) \
VELTO_GFX_SLOT(52, PREC, bool, IsShaderActive, (int32_t stage), (stage)) \
VELTO_GFX_SLOT(53, PURE, void, DestroyShaderProgramData, (void* subProgram), (subProgram)) \
VELTO_GFX_SLOT(54, BASE, void, DestroyGpuProgram, (GpuProgram* program), (program)) \
VELTO_GFX_SLOT(55, BASE, void, SetUniformBlockData, (GfxBuffer* buffer, size_t size, const void* data), (buffer, size, data)) \
VELTO_GFX_SLOT(56, PREC, GfxBuffer*, CreateBuffer, (const GfxBufferDesc& desc, const void* initialData, uint32_t mode), (desc, initialData, mode)) \
VELTO_GFX_SLOT(57, PREC, void, UpdateBuffer, (GfxBuffer* buffer, const void* data, uint32_t flags), (buffer, data, flags)) \
VELTO_GFX_SLOT(58, PREC, void*, BeginBufferWrite, (GfxBuffer* buffer, size_t offset, size_t size), (buffer, offset, size)) \
VELTO_GFX_SLOT(59, PREC, void, EndBufferWrite, (GfxBuffer* buffer, size_t bytesWritten), (buffer, bytesWritten)) \
VELTO_GFX_SLOT(60, PREC, void, DeleteBuffer, (GfxBuffer* buffer), (buffer)) \
VELTO_GFX_SLOT(61, BREC, VertexDeclaration*, GetVertexDeclaration, (const VertexChannelLayout& layout), (layout)) \
VELTO_GFX_SLOT(62, BREC, void, DrawBuffers, (GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels), (indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels)) \
VELTO_GFX_SLOT(63, BASE, void, DrawBuffersIndirect, (GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount, int32_t topology, int32_t argumentsBufferID, uint32_t argumentsOffset, VertexDeclaration* declaration, uint32_t channels), (indexBuffer, streams, streamCount, topology, argumentsBufferID, argumentsOffset, declaration, channels)) \
VELTO_GFX_SLOT(64, BASE, void, ScheduleGeometryJobs, (GeometryJobFunction function, GeometryJob* jobs, int32_t count), (function, jobs, count)) \
VELTO_GFX_SLOT(65, BASE, void, ScheduleDynamicGeometryJobs, (GeometryJobFunction function, GeometryJobCombineFunction combine, GeometryJobHeader* jobs, int32_t count, int32_t topology, DynamicVBOChunkHandle* outChunk), (function, combine, jobs, count, topology, outChunk)) \
VELTO_GFX_SLOT(66, BASE, void, EndGeometryJob, (uint32_t index), (index)) \
VELTO_GFX_SLOT(67, BASE, void, EndAllGeometryJobs, (), ()) \
VELTO_GFX_SLOT(68, BASE, void, WaitForGeometryJobs, (), ()) \
VELTO_GFX_SLOT(69, BASE, bool, BeginDynamicBatch, (uint32_t channelMask, uint32_t stride, size_t vertexSize, void* userData, size_t vertexCount, size_t indexCount, int32_t topology), (channelMask, stride, vertexSize, userData, vertexCount, indexCount, topology)) \
VELTO_GFX_SLOT(70, BASE, void, AppendToDynamicBatch, (const BatchMeshSource& mesh, const Matrix4x4f& transform, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags, int32_t extra), (mesh, transform, firstVertex, vertexCount, indices, indexCount, flags, extra)) \
VELTO_GFX_SLOT(71, BASE, void, EndDynamicBatch, (uint32_t transformType), (transformType)) \
VELTO_GFX_SLOT(72, BASE, void, CountSetPassCall, (), ()) \
VELTO_GFX_SLOT(73, BASE, void, ReleaseSharedObject, (ThreadSharedObject* object), (object)) \
VELTO_GFX_SLOT(74, BASE, void, ReleaseSharedTextureData, (ThreadSharedObject* object), (object)) \
VELTO_GFX_SLOT(75, BASE, void, ReleaseSharedRenderData, (ThreadSharedObject* object), (object)) \
VELTO_GFX_SLOT(76, BASE, GPUSkinPoseBuffer*, CreateGpuSkinPoseBuffer, (), ()) \
VELTO_GFX_SLOT(77, BASE, void, DeleteGpuSkinPoseBuffer, (GPUSkinPoseBuffer* buffer), (buffer)) \
VELTO_GFX_SLOT(78, BASE, void, UpdateSkinPoseBuffer, (GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, uint32_t boneCount), (buffer, bones, boneCount)) \
VELTO_GFX_SLOT(79, BASE, void, SkinOnGpu, (const void* skinInfo), (skinInfo)) \
VELTO_GFX_SLOT(80, BASE, RenderSurfaceBase*, CreateRenderColorSurface, (int32_t textureID, int32_t width, int32_t height, int32_t samples, int32_t depth, int32_t dimension, int32_t format, uint32_t flags), (textureID, width, height, samples, depth, dimension, format, flags)) \
VELTO_GFX_SLOT(81, BASE, RenderSurfaceBase*, CreateRenderDepthSurface, (int32_t textureID, int32_t width, int32_t height, int32_t samples, int32_t depth, int32_t dimension, int32_t depthFormat, uint32_t flags), (textureID, width, height, samples, depth, dimension, depthFormat, flags)) \
VELTO_GFX_SLOT(82, BASE, void, DestroyRenderSurface, (RenderSurfaceBase*& surface), (surface)) \
VELTO_GFX_SLOT(83, PURE, void, ResolveColorSurface, (RenderSurfaceBase* source, RenderSurfaceBase* destination), (source, destination)) \
VELTO_GFX_SLOT(84, BASE, void, ResolveDepthIntoTexture, (RenderSurfaceBase* source, RenderSurfaceBase* destination), (source, destination)) \
VELTO_GFX_SLOT(85, PURE, void, DiscardContents, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(86, BASE, void, ClearRestoreFlags, (), ()) \
VELTO_GFX_SLOT(87, BASE, void, ClearRestoreFlag, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(88, PREC, RenderSurfaceBase*, GetActiveRenderColorSurface, (int32_t index), (index)) \
VELTO_GFX_SLOT(89, PREC, RenderSurfaceBase*, GetActiveRenderDepthSurface, (), ()) \
VELTO_GFX_SLOT(90, PREC, int32_t, GetActiveRenderTargetCount, (), ()) \
VELTO_GFX_SLOT(91, BASE, int32_t, GetActiveRenderTargets, (RenderSurfaceBase** colors, RenderSurfaceBase** depth), (colors, depth)) \
VELTO_GFX_SLOT(92, BASE, int32_t, GetActiveTargetWidth, (), ()) \
VELTO_GFX_SLOT(93, BASE, int32_t, GetActiveTargetHeight, (), ()) \
VELTO_GFX_SLOT(94, BASE, bool, IsActiveTargetBackBuffer, (), ()) \
VELTO_GFX_SLOT(95, BASE, RenderSurfaceBase*, GetBackBufferColorSurface, (), ()) \
VELTO_GFX_SLOT(96, BASE, RenderSurfaceBase*, GetBackBufferDepthSurface, (), ()) \
VELTO_GFX_SLOT(97, BASE, void, StoreBackBufferSurfaces, (RenderSurfaceBase* color, RenderSurfaceBase* depth), (color, depth)) \
VELTO_GFX_SLOT(98, BREC, size_t, GetRenderSurfaceRecordSize, (bool isColor), (isColor)) \
VELTO_GFX_SLOT(99, BASE, RenderSurfaceBase*, AllocRenderSurface, (bool isColor), (isColor)) \
VELTO_GFX_SLOT(100, BASE, void, FreeRenderSurface, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(101, PREC, bool, CreateColorSurfaceObject, (RenderSurfaceBase* surface, int32_t format), (surface, format)) \
VELTO_GFX_SLOT(102, PREC, bool, CreateDepthSurfaceObject, (RenderSurfaceBase* surface, int32_t depthFormat), (surface, depthFormat)) \
VELTO_GFX_SLOT(103, PURE, void, DestroySurfaceObject, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(104, BASE, void, CopyRenderSurface, (RenderSurfaceBase* destination, const RenderSurfaceBase* source), (destination, source)) \
VELTO_GFX_SLOT(105, BASE, void, InitSurfaceFromExisting, (RenderSurfaceBase* surface, int32_t previousTextureID), (surface, previousTextureID)) \
VELTO_GFX_SLOT(106, BASE, bool, SupportsRenderTextureSize, (int32_t width, int32_t height, int32_t format, int32_t depthFormat), (width, height, format, depthFormat)) \
VELTO_GFX_SLOT(107, BASE, void, SetSurfaceStorePolicy, (RenderSurfaceBase* surface, int32_t value), (surface, value)) \
VELTO_GFX_SLOT(108, BASE, int32_t, CreateTextureID, (), ()) \
VELTO_GFX_SLOT(109, BASE, void, ReleaseTextureID, (int32_t textureID), (textureID)) \
VELTO_GFX_SLOT(110, BASE, void, RegisterNativeTexture, (int32_t textureID, void* nativeTexture, int32_t dimension), (textureID, nativeTexture, dimension)) \
VELTO_GFX_SLOT(111, BASE, bool, UnregisterNativeTexture, (int32_t textureID), (textureID)) \
VELTO_GFX_SLOT(112, PURE, void, UploadTexture2D, (int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t flags), (textureID, dimension, data, size, width, height, format, mipCount, flags)) \
VELTO_GFX_SLOT(113, PURE, void, UploadTextureSubData2D, (int32_t textureID, const void* data, size_t size, int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height, int32_t format), (textureID, data, size, mipLevel, x, y, width, height, format)) \
VELTO_GFX_SLOT(114, PURE, void, UploadTextureCube, (int32_t textureID, const void* data, size_t size, int32_t faceDataSize, int32_t edge, int32_t format, int32_t mipCount, uint32_t flags), (textureID, data, size, faceDataSize, edge, format, mipCount, flags)) \
VELTO_GFX_SLOT(115, PURE, void, UploadTexture3D, (int32_t textureID, const void* data, size_t size, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t flags), (textureID, data, size, width, height, depth, format, mipCount, flags)) \
VELTO_GFX_SLOT(116, PURE, void, DeleteTexture, (int32_t textureID), (textureID)) \
VELTO_GFX_SLOT(117, BASE, void, UploadTexture2DArray, (int32_t textureID, const void* data, size_t size, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t flags), (textureID, data, size, width, height, depth, format, mipCount, flags)) \
VELTO_GFX_SLOT(118, BASE, void, UploadTextureCubeArray, (int32_t textureID, const void* data, size_t size, int32_t edge, int32_t count, int32_t format, int32_t mipCount, uint32_t flags), (textureID, data, size, edge, count, format, mipCount, flags)) \
VELTO_GFX_SLOT(119, BASE, void, GenerateMips, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(120, BASE, void, CopyTexture, (int32_t source, int32_t destination), (source, destination)) \
VELTO_GFX_SLOT(121, BASE, void, CopyTextureSlice, (int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t destination, int32_t destinationElement, int32_t destinationMip), (source, sourceElement, sourceMip, destination, destinationElement, destinationMip)) \
VELTO_GFX_SLOT(122, BASE, void, CopyTextureRegion, (int32_t source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY), (source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination, destinationElement, destinationMip, destinationX, destinationY)) \
VELTO_GFX_SLOT(123, BASE, SparseTileSize, CreateSparseTexture, (int32_t textureID, int32_t width, int32_t height, int32_t format, int32_t mipCount), (textureID, width, height, format, mipCount)) \
VELTO_GFX_SLOT(124, BASE, void, UploadSparseTextureTile, (int32_t textureID, int32_t tileX, int32_t tileY, int32_t mipLevel, const void* data, size_t size, int32_t rowBytes), (textureID, tileX, tileY, mipLevel, data, size, rowBytes)) \
VELTO_GFX_SLOT(125, PREC, bool, IsReadyToRender, (), ()) \
VELTO_GFX_SLOT(126, BASE, void, PublishVertexDeclarations, (), ()) \
VELTO_GFX_SLOT(127, PREC, void, BeginFrame, (), ()) \
VELTO_GFX_SLOT(128, PREC, void, EndFrame, (), ()) \
VELTO_GFX_SLOT(129, PURE, void, PresentFrame, (), ()) \
VELTO_GFX_SLOT(130, BASE, void, PresentFrameToDisplay, (int32_t display), (display)) \
VELTO_GFX_SLOT(131, BASE, void, ReleaseDynamicBuffers, (uint32_t frame), (frame)) \
VELTO_GFX_SLOT(132, PREC, bool, IsValidState, (), ()) \
VELTO_GFX_SLOT(133, BASE, bool, HandleInvalidState, (), ()) \
VELTO_GFX_SLOT(134, BASE, void, ReservedHookD, (), ()) \
VELTO_GFX_SLOT(135, BASE, void, FlushCommands, (), ()) \
VELTO_GFX_SLOT(136, PURE, void, FinishCommands, (), ()) \
VELTO_GFX_SLOT(137, BASE, uint32_t, InsertCpuFence, (), ()) \
VELTO_GFX_SLOT(138, BASE, uint32_t, GetNextCpuFence, (), ()) \
VELTO_GFX_SLOT(139, BASE, void, WaitOnCpuFence, (uint32_t fence), (fence)) \
VELTO_GFX_SLOT(140, BASE, void, AcquireThreadOwnership, (), ()) \
VELTO_GFX_SLOT(141, BASE, void, ReleaseThreadOwnership, (), ()) \
VELTO_GFX_SLOT(142, BASE, void, ImmediateVertex, (float x, float y, float z), (x, y, z)) \
VELTO_GFX_SLOT(143, BASE, void, ImmediateNormal, (float x, float y, float z), (x, y, z)) \
VELTO_GFX_SLOT(144, BASE, void, ImmediateColor, (float r, float g, float b, float a), (r, g, b, a)) \
VELTO_GFX_SLOT(145, BASE, void, ImmediateTexCoordAll, (float x, float y, float z), (x, y, z)) \
VELTO_GFX_SLOT(146, BASE, void, ImmediateTexCoord, (int32_t unit, float x, float y, float z), (unit, x, y, z)) \
VELTO_GFX_SLOT(147, BASE, void, ImmediateBegin, (int32_t kind, int32_t channelMask), (kind, channelMask)) \
VELTO_GFX_SLOT(148, BASE, void, ImmediateEnd, (), ()) \
VELTO_GFX_SLOT(149, PURE, bool, ReadPixels, (int32_t x, int32_t y, int32_t width, int32_t height, void* destination), (x, y, width, height, destination)) \
VELTO_GFX_SLOT(150, PURE, bool, ReadbackImage, (void* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY), (image, x, y, width, height, destinationX, destinationY)) \
VELTO_GFX_SLOT(151, PURE, void, GrabIntoRenderTexture, (int32_t textureID, RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height), (textureID, surface, x, y, width, height)) \
VELTO_GFX_SLOT(152, PURE, void, BeforeDrawCall, (), ()) \
VELTO_GFX_SLOT(153, BASE, void, AfterDrawCall, (), ()) \
VELTO_GFX_SLOT(154, BASE, void, SetActiveContext, (void* context), (context)) \
VELTO_GFX_SLOT(155, BASE, void, ResetFrameStats, (), ()) \
VELTO_GFX_SLOT(156, BASE, void, BeginFrameStats, (), ()) \
VELTO_GFX_SLOT(157, BASE, void, EndFrameStats, (), ()) \
VELTO_GFX_SLOT(158, BASE, void, SaveFrameStats, (), ()) \
VELTO_GFX_SLOT(159, BASE, void, RestoreFrameStats, (), ()) \
VELTO_GFX_SLOT(160, BASE, void, SynchronizeStats, (), ()) \
VELTO_GFX_SLOT(161, BASE, void, SetUserDepthBias, (float bias, float slopeBias), (bias, slopeBias)) \
VELTO_GFX_SLOT(162, BASE, void, GetUserDepthBias, (float& bias, float& slopeBias), (bias, slopeBias)) \
VELTO_GFX_SLOT(163, BASE, void, SetTextureName, (int32_t textureID, const char* name), (textureID, name)) \
VELTO_GFX_SLOT(164, BASE, void, SetRenderSurfaceName, (RenderSurfaceBase* surface, const char* name), (surface, name)) \
VELTO_GFX_SLOT(165, BASE, void, SetBufferName, (GfxBuffer* buffer, const char* name), (buffer, name)) \
VELTO_GFX_SLOT(166, BASE, void, SetGpuProgramName, (GpuProgram* program, const char* name), (program, name)) \
VELTO_GFX_SLOT(167, BASE, void, SetInsideBatchedDraw, (int32_t value), (value)) \
VELTO_GFX_SLOT(168, BASE, void, ReservedHookC, (), ()) \
VELTO_GFX_SLOT(169, PURE, void, RecreateResources, (), ()) \
VELTO_GFX_SLOT(170, BASE, void, SubmitCommands, (), ()) \
VELTO_GFX_SLOT(171, BASE, int32_t, ResolveDefaultRenderTextureFormat, (bool linear), (linear)) \
VELTO_GFX_SLOT(172, BASE, int32_t, ResolveDefaultHDRRenderTextureFormat, (bool linear), (linear)) \
VELTO_GFX_SLOT(173, BASE, void*, GetNativeCurrentDrawable, (), ()) \
VELTO_GFX_SLOT(174, BASE, void*, GetNativeTexturePointer, (int32_t textureID), (textureID)) \
VELTO_GFX_SLOT(175, BASE, void*, GetNativeBuffer, (GfxBuffer* buffer), (buffer)) \
VELTO_GFX_SLOT(176, BASE, void*, GetNativeBufferSecondary, (GfxBuffer* buffer), (buffer)) \
VELTO_GFX_SLOT(177, BASE, void*, GetNativeComputeBuffer, (int32_t id), (id)) \
VELTO_GFX_SLOT(178, BASE, RenderSurfaceBase*, GetUnderlyingRenderSurface, (RenderSurfaceBase* surface), (surface)) \
VELTO_GFX_SLOT(179, BASE, void, IssuePluginEvent, (int32_t eventID), (eventID)) \
VELTO_GFX_SLOT(180, BASE, void, IssuePluginCallback, (GfxPluginCallback function, void* userData), (function, userData)) \
VELTO_GFX_SLOT(181, BASE, int32_t, NextUniqueId, (), ()) \
VELTO_GFX_SLOT(182, BASE, void, ReservedHookA, (), ()) \
VELTO_GFX_SLOT(183, BASE, void, SetComputeBufferData, (int32_t id, const void* data, size_t size, size_t offset), (id, data, size, offset)) \
VELTO_GFX_SLOT(184, BASE, void, GetComputeBufferData, (int32_t id, void* destination, size_t size, size_t offset), (id, destination, size, offset)) \
VELTO_GFX_SLOT(185, BASE, void, SetComputeBufferCounter, (int32_t id, uint32_t value), (id, value)) \
VELTO_GFX_SLOT(186, BASE, void, CopyComputeBufferCount, (int32_t source, int32_t destination, uint32_t destinationOffset), (source, destination, destinationOffset)) \
VELTO_GFX_SLOT(187, BASE, void, SetRandomWriteTargetTexture, (int32_t index, int32_t textureID), (index, textureID)) \
VELTO_GFX_SLOT(188, BASE, void, SetRandomWriteTargetBuffer, (int32_t index, int32_t bufferID), (index, bufferID)) \
VELTO_GFX_SLOT(189, BASE, void, ClearRandomWriteTargets, (), ()) \
VELTO_GFX_SLOT(190, BASE, bool, HasRandomWriteTargets, (), ()) \
VELTO_GFX_SLOT(191, BASE, void*, CreateComputeProgram, (const uint8_t* code, size_t size), (code, size)) \
VELTO_GFX_SLOT(192, BASE, void, DestroyComputeProgram, (void*& program), (program)) \
VELTO_GFX_SLOT(193, BASE, void, ResolveComputeProgramResources, (void* program, void* resources), (program, resources)) \
VELTO_GFX_SLOT(194, BASE, void, CreateComputeConstantBuffers, (int32_t count, const uint32_t* sizes, int32_t* outIDs), (count, sizes, outIDs)) \
VELTO_GFX_SLOT(195, BASE, void, DestroyComputeConstantBuffers, (int32_t count, int32_t* ids), (count, ids)) \
VELTO_GFX_SLOT(196, BASE, void, CreateComputeBuffer, (int32_t id, size_t count, size_t stride, uint32_t flags), (id, count, stride, flags)) \
VELTO_GFX_SLOT(197, BASE, void, DestroyComputeBuffer, (int32_t id), (id)) \
VELTO_GFX_SLOT(198, BASE, void, SetComputeProgramUniform, (void* program, int32_t bufferIndex, int32_t offset, const void* data, size_t size), (program, bufferIndex, offset, data, size)) \
VELTO_GFX_SLOT(199, BASE, void, UpdateComputeConstantBuffers, (int32_t count, int32_t* ids, uint32_t dirtyMask, const uint8_t* data), (count, ids, dirtyMask, data)) \
VELTO_GFX_SLOT(200, BASE, void, UpdateComputeResources, (int32_t textureCount, const int32_t* textures, int32_t bufferCount, const int32_t* buffers), (textureCount, textures, bufferCount, buffers)) \
VELTO_GFX_SLOT(201, BASE, void, SetComputeProgram, (void* program), (program)) \
VELTO_GFX_SLOT(202, BASE, void, DispatchComputeProgram, (void* program, uint32_t x, uint32_t y, uint32_t z), (program, x, y, z)) \
VELTO_GFX_SLOT(203, BASE, void, DispatchComputeProgramIndirect, (void* program, int32_t bufferID, uint32_t offset), (program, bufferID, offset)) \
VELTO_GFX_SLOT(204, BASE, void, DrawNullGeometry, (int32_t topology, int32_t vertexCount, int32_t instanceCount), (topology, vertexCount, instanceCount)) \
VELTO_GFX_SLOT(205, BASE, void, DrawNullGeometryIndirect, (int32_t topology, int32_t bufferID, uint32_t offset), (topology, bufferID, offset)) \
VELTO_GFX_SLOT(206, BASE, void, DrawProceduralIndexed, (GfxBuffer* indexBuffer, int32_t topology, uint32_t indexCount, uint32_t instanceCount), (indexBuffer, topology, indexCount, instanceCount)) \
VELTO_GFX_SLOT(207, BASE, void, DrawProceduralIndexedIndirect, (GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID, uint32_t offset), (indexBuffer, topology, bufferID, offset)) \
VELTO_GFX_SLOT(208, BASE, void, SelectStereoEyeBuffer, (bool rightEye), (rightEye)) \
VELTO_GFX_SLOT(209, BASE, void, ReservedHookB, (), ()) \
VELTO_GFX_SLOT(210, BASE, void, SetStereoScaleOffset, (float scaleX, float scaleY, float offsetX, float offsetY), (scaleX, scaleY, offsetX, offsetY)) \
VELTO_GFX_SLOT(211, BASE, void, ForwardToStereoDevice, (void* object, int32_t value), (object, value)) \
VELTO_GFX_SLOT(212, BASE, bool, SupportsGraphicsJobs, (), ()) \
VELTO_GFX_SLOT(213, BASE, int32_t, GetBackEndValue, (), ()) \
VELTO_GFX_SLOT(214, BASE, int32_t, ReservedHookF, (), ()) \
VELTO_GFX_SLOT(215, BASE, int32_t, ReservedHookE, (int32_t value), (value)) \
VELTO_GFX_SLOT(216, BASE, void, AsyncResourceUpload, (int32_t kind, int32_t a, int32_t b), (kind, a, b)) \
VELTO_GFX_SLOT(217, BASE, void, SyncAsyncResourceUpload, (int32_t handle, void* record, int32_t a, int32_t b), (handle, record, a, b)) \
VELTO_GFX_SLOT(218, BASE, void*, GetJobRecordingContext, (), ()) \
VELTO_GFX_SLOT(219, BASE, bool, CanSkipFrameJobSync, (), ()) \
VELTO_GFX_SLOT(220, BASE, void, SaveBuiltinState, (BuiltinStateRecord& record), (record)) \
VELTO_GFX_SLOT(221, BASE, void, RestoreBuiltinState, (const BuiltinStateRecord& record), (record)) \
VELTO_GFX_SLOT(222, BASE, void, CopyBuiltinStateFrom, (GfxDevice& other), (other)) \
VELTO_GFX_SLOT(223, BASE, void, RunJobsWithDevice, (int32_t count, DeviceJobFunction function, ArgScratch* const* jobs, void* userData, JobSyncPoint* syncPoint), (count, function, jobs, userData, syncPoint)) \
VELTO_GFX_SLOT(224, BASE, void*, CreateClientRecord, (), ()) \
VELTO_GFX_SLOT(225, BASE, void, CopyClientRecord, (void*& out, void* request), (out, request)) \
VELTO_GFX_SLOT(226, BASE, void, ReleaseClientRecord, (void*& record), (record)) \
VELTO_GFX_SLOT(227, PREC, DynamicVBO*, CreateDynamicVBO, (), ()) \
VELTO_GFX_SLOT(228, PREC, void, ApplyRenderTargets, (const RenderTargetSetup& setup), (setup))

// These rows carry on the numbering where the base list stops, so its last slot, 228, is followed
// by 229 here, and a row added to the base list shifts all three. Each row hands its parameters
// and its arguments over in parentheses, which makes a list such as (programs, parameterBuffers)
// one macro argument despite its comma. Every row but the last ends in a backslash, and lines are
// joined before comments are stripped, so a // comment between rows would swallow the rows after
// it. A new last row needs a backslash added to the row before it.
#define VELTO_GFX_THREADABLE_SLOTS(VELTO_GFX_SLOT) \
VELTO_GFX_SLOT(229, BASE, void, SetRenderThreadOwned, (bool owned), (owned)) \
VELTO_GFX_SLOT(230, PURE, void, SetShadersThreadable, (GpuProgram* const* programs, const void* const* parameterBuffers), (programs, parameterBuffers)) \
VELTO_GFX_SLOT(231, PURE, bool, Init, (int32_t renderer), (renderer))
// clang-format on
