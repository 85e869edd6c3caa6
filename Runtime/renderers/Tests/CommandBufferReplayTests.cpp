// Replaying every kind of command on the recording device with real
// textures, meshes, materials and compute shaders: what each one hands the
// device, what an object that does not resolve leaves undone, and the
// targets, context and shadow-map settings a replay gives back.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/shaders/ComputeShader.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
// The fixture produces textures, meshes and compute shaders through their class infos, so those
// classes are registered with the test environment before a test body runs.
const TestClassRegistration s_ReplayClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
        Mesh::RegisterClass();
        ComputeShader::RegisterClass();
    });

// A command's payload laid out field by field as the stream holds it.
class Payload
{
public:
    Payload& Int(int32_t value) { return Raw(&value, 4); }
    Payload& Float(float value) { return Raw(&value, 4); }
    Payload& Short(int16_t value) { return Raw(&value, 2); }
    Payload& Byte(uint8_t value) { return Raw(&value, 1); }
    Payload& Pointer(const void* value) { return Raw(&value, sizeof(value)); }
    // Copies the 16 floats in the order the matrix stores them, 64 bytes.
    Payload& Matrix(const Matrix4x4f& value) { return Raw(value.m_Data, 64); }
    // A render-target identifier: texture instance ID, built-in type, name.
    Payload& Target(int32_t textureID, int32_t type = 0, int32_t nameID = -1)
    {
        // Takes 12 bytes. With the defaults, type 0 and name -1, the texture ID alone picks the
        // target; to name a temporary instead, pass 0 for the ID and the type and give its name.
        return Int(textureID).Int(type).Int(nameID);
    }
    // Fills unused array slots, fields that are to be 0, and the padding at the end of a command.
    Payload& Zeros(size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    void AppendTo(RenderingCommandBuffer& buffer, RenderCommandKind kind) const
    {
        // ASSERT_TRUE needs a function that returns void, so this call ends a chain. If it fails,
        // just this function is left and the test goes on.
        ASSERT_TRUE(buffer.AppendCommand(kind, m_Bytes.data(), m_Bytes.size()));
    }

private:
    // Adds the bytes with no alignment, so the layout is exactly the sequence of calls; a missing
    // field shifts everything after it.
    Payload& Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

// The device callback is a plain function pointer taking an event ID, with no room for a user
// pointer, so it reports through file-level variables. SetUp resets the event, the count and the
// context pointer for each test.
int32_t s_CallbackEvent = 0;
int32_t s_CallbackCount = 0;
const PassApplyContext* s_CallbackContext = nullptr;
uint8_t s_CallbackContextFlag = 0;

void RecordDeviceCallback(int32_t eventID)
{
    s_CallbackEvent = eventID;
    ++s_CallbackCount;
    // Reads the flag while the replay is still running, which is the one moment its temporary
    // value can be seen. Tests that don't care leave the pointer null.
    if (s_CallbackContext != nullptr)
        s_CallbackContextFlag = s_CallbackContext->stencilFlag;
}

// Made-up name IDs: the numbers in NewComputeShader's variant and in the command payloads have to
// agree, or the look-up by ID finds nothing.
constexpr int32_t kComputeConstant = 101;
constexpr int32_t kComputeBlock = 201;
constexpr int32_t kComputeTexture = 301;
constexpr int32_t kComputeBufferSlot = 401;

// Keeps lists of the buffers and objects a test makes, so they can be released in a fixed order,
// and replays with a context whose global sheet the tests can read.
class CommandBufferReplayTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        RunRuntimeInitCallbacks(); // makes the set of messages logged once (first call only)
        // Messages that are logged once are remembered across tests; without a fresh start a count
        // of 1 could come out as 0.
        ClearLoggedMessages();
        // The caps are switched on by hand so that commands aren't turned down for lack of
        // support. The size limit of 256 is enough for the textures made here, the largest being
        // 64 by 64.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 256;
        caps.cubemapRenderTexturesSupported = true;
        caps.depthTexturesSupported = true;
        caps.computeShadersSupported = true;
        caps.instancingSupported = true;
        caps.gles.hasDrawIndirect = true;
        caps.gles.level = 3;
        // Iterates by reference; a copy would leave the caps unchanged.
        for (bool& supported : caps.renderTextureFormatSupported)
            supported = true;
        // The surface map has to exist before a test creates its first render texture, and
        // TearDown removes it last of all.
        CreateRenderTextureSurfaceMap();
        RenderSurfaceBase color;
        color.colorSurface = true;
        color.width = 640;
        color.height = 480;
        RenderSurfaceBase depth;
        depth.width = 640;
        depth.height = 480;
        m_Device.StoreBackBufferSurfaces(&color, &depth);
        RegisterCameraServices();
        CreateTempRenderTexturePool();
        m_Context.globalSheet = &m_Globals;
        m_Context.stencilFlag = 0;
        s_CallbackCount = 0;
        s_CallbackEvent = 0;
        s_CallbackContext = nullptr;
    }
    void TearDown() override
    {
        // Unbinds the active texture first, since the next step destroys the render textures a
        // test may have left bound.
        RenderTexture::SetActive(nullptr);
        ReleaseBuffersAndObjects();
        DestroyTempRenderTexturePool();
        m_Globals.Clear();
        UnregisterCameraServices();
        RuntimeShaderTest::TearDown();
        DestroyRenderTextureSurfaceMap();
    }

    void ReleaseBuffersAndObjects()
    {
        // The buffers go before the objects their commands refer to. Both lists are emptied, so a
        // second call does nothing; a test may thus release early, and TearDown still calls this.
        for (RenderingCommandBuffer* buffer : m_Buffers)
        {
            buffer->CleanupAfterRendering();
            buffer->UnrefAndDelete();
        }
        m_Buffers.clear();
        for (Object* object : m_Objects)
            DestroyObject(object);
        m_Objects.clear();
    }
    RenderingCommandBuffer& NewBuffer(const char* name)
    {
        // The fixture owns the buffer. The vector holds pointers, so the returned reference stays
        // good when more buffers are added.
        m_Buffers.push_back(new RenderingCommandBuffer(name));
        return *m_Buffers.back();
    }
    RenderTexture* NewRenderTexture(int32_t width, int32_t height, int32_t colorFormat = kRTFormatARGB32,
                                    int32_t dimension = kTexDim2D)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset comes first because it would undo the settings made below, and Create comes last
        // because it builds the surfaces from them.
        texture->Reset();
        m_Objects.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(colorFormat);
        // A 24-bit depth goes with the plain colour format and a 16-bit one with the others, which
        // here means the shadow map.
        texture->SetDepthFormat(colorFormat == kRTFormatARGB32 ? kRTDepth24 : kRTDepth16);
        texture->SetDimension(dimension);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
    Material* NewMaterial(int32_t passCount, const char* name)
    {
        // The passes are identical and empty: the tests count one draw for each pass and don't
        // look at what it draws.
        std::vector<SerializedPass> passes;
        for (int32_t i = 0; i < passCount; ++i)
            passes.push_back(MakePass(""));
        Shader* shader = NewShader(Form(name, {MakeSubShader(passes)}));
        Material* material = Material::CreateWithShader(shader, 0);
        material->SetName(name);
        // The material joins the fixture's list and is destroyed with the other objects; the
        // shader behind it comes from the base fixture's NewShader.
        m_Objects.push_back(material);
        return material;
    }
    // Two subsets: one triangle each.
    Mesh* NewMesh()
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
        mesh->SetVertices(positions, 6);
        // The subset count is set before the indices, as SetIndices is then told which subset to
        // fill.
        mesh->SetSubMeshCount(2, false);
        const uint16_t first[3] = {0, 1, 2};
        const uint16_t second[3] = {3, 4, 5};
        // Three 16-bit indices take 6 bytes, so subset 1 starts at byte 6 of the index buffer. The
        // draw tests use that offset to see which subset was drawn.
        EXPECT_TRUE(mesh->SetIndices(first, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit));
        EXPECT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, kMeshIndices16Bit));
        return mesh;
    }
    // One kernel with a constant buffer holding one float at 0, a texture
    // slot and a buffer slot.
    ComputeShader* NewComputeShader()
    {
        auto* shader = static_cast<ComputeShader*>(
            Object::Produce(ComputeShader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(shader);
        ComputeShaderVariant variant;
        // The level is the same 3 that SetUp puts into the caps, so the variant fits the device
        // being simulated.
        variant.rendererKind = kGfxRendererOpenGLES3x;
        variant.apiLevel = 3;
        ComputeShaderConstantBuffer block;
        block.nameID = kComputeBlock;
        block.byteSize = 16;
        block.params.push_back(ComputeShaderParam{kComputeConstant, 0, 0, 1, 1});
        variant.constantBuffers = {block};
        ComputeShaderKernel kernel;
        // The kernel refers to its block by name ID, the textures and buffers by name ID and
        // binding index. Index 0 is what the checks later read back through GetKernelTexture(0, 0)
        // and GetKernelBuffer(0, 0).
        kernel.constantBuffers = {kComputeBlock};
        kernel.textures.push_back(ComputeShaderResource{kComputeTexture, 0});
        kernel.buffers.push_back(ComputeShaderResource{kComputeBufferSlot, 0});
        variant.kernels = {kernel};
        shader->GetVariants().push_back(variant);
        shader->BuildRuntimeState({&m_Program});
        return shader;
    }
    // With flags 0 the replay gives the state back; pass kCommandBufferKeepState to read what a
    // command changed.
    void Execute(RenderingCommandBuffer& buffer, uint32_t flags = 0)
    {
        ExecuteCommandBuffer(buffer, m_Context, nullptr, flags);
    }
    size_t Count(int32_t slot) const { return m_Device.CountOf(slot); }
    std::vector<std::string> LastArguments(int32_t slot) const
    {
        // Returns an empty list when the slot was not called, so check the size before indexing
        // into the result.
        const std::vector<RecordedGfxCall> calls = m_Device.CallsOf(slot);
        return calls.empty() ? std::vector<std::string>() : calls.back().arguments;
    }

    ShaderPropertySheet m_Globals;
    PassApplyContext m_Context;
    std::vector<RenderingCommandBuffer*> m_Buffers;
    int m_Program = 0;
};

using Slot = RecordingGfxDevice;

// Each row of the table records one command and checks its effect after the replay. The rows share
// the objects made at the top, so a change to one of those, such as the shadow map's filter mode,
// is still there for later rows.
TEST_F(CommandBufferReplayTest, EveryCommandFamilyReachesTheDeviceAndAnUnresolvableObjectIsANoOp)
{
    Mesh* mesh = NewMesh();
    Material* material = NewMaterial(2, "Two");
    ComputeShader* compute = NewComputeShader();
    RenderTexture* colorA = NewRenderTexture(32, 32);
    RenderTexture* colorB = NewRenderTexture(32, 32);
    RenderTexture* other = NewRenderTexture(32, 32);
    RenderTexture* shadowMap = NewRenderTexture(64, 64, kRTFormatShadowMap);
    // Starts from a filter mode other than 0, so the row that switches the map to point sampling
    // has a change to show.
    shadowMap->SetFilterMode(1);
    Matrix4x4f moved;
    moved.MakeTranslation(Vector3f(1, 2, 3));
    // A registered name with no texture allocated under it: rows use it to make a look-up fail
    // with a printable name.
    const int32_t missingName = FastPropertyName("_NeverAllocated").index;
    // Declared outside the rows because the copy command stores just their addresses, which are
    // read later, during the replay.
    ComputeBufferHandle counterSource{11, 2};
    ComputeBufferHandle counterDestination{12, 0};
    // The tag marks the ID as a built-in vector and the low bits select the entry, here 3, so the
    // value goes to vectors[3] of the device and not to the global sheet.
    const int32_t builtinVector = static_cast<int32_t>(kBuiltinVectorTag | 3u);

    // The two functions are split because the replay happens between them: record fills the
    // buffer, check looks at the device, the objects and the log.
    struct Row
    {
        const char* what;
        std::function<void(RenderingCommandBuffer&)> record;
        std::function<void(const ScopedLogCapture&)> check;
    };
    const Row rows[] = {
        {"DrawMesh draws the subset with the command's matrix",
         [&](RenderingCommandBuffer& b)
         {
             // The layout is matrix, mesh, material, subset and pass as 16-bit fields, then the
             // property block index: 64 + 4 + 4 + 2 + 2 + 4 = 80 bytes. Pass -1 stands for all
             // passes and block -1 for none.
             Payload()
                 .Matrix(moved)
                 .Int(mesh->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(1)
                 .Short(-1)
                 .Int(-1)
                 .AppendTo(b, kDrawMesh);
         },
         [&](const ScopedLogCapture&)
         {
             // Pass -1 on the two-pass material gives two draws. An ASSERT, because the next line
             // reads the first of them.
             ASSERT_EQ(m_Device.m_Draws.size(), 2u) << "one draw per pass";
             EXPECT_EQ(m_Device.m_Draws[0].ranges[0].firstIndexByte, 6u) << "subset 1: its first index is the fourth";
             EXPECT_TRUE(CompareApproximately4x4(moved, m_Device.GetWorldMatrix(), 1e-6f));
         }},
        {"DrawMesh with an unknown mesh draws nothing",
         [&](RenderingCommandBuffer& b) {
             // Instance ID 0 resolves to no object, so the command is skipped even though its
             // material is valid.
             Payload()
                 .Matrix(moved)
                 .Int(0)
                 .Int(material->GetInstanceID())
                 .Short(0)
                 .Short(-1)
                 .Int(-1)
                 .AppendTo(b, kDrawMesh);
         },
         [&](const ScopedLogCapture&) { EXPECT_EQ(m_Device.m_Draws.size(), 0u); }},
        {"DrawMesh with a pass the shader lacks logs it",
         [&](RenderingCommandBuffer& b)
         {
             // The material has passes 0 and 1, so 5 is out of range: the draw is refused and the
             // index is named in the log.
             Payload()
                 .Matrix(moved)
                 .Int(mesh->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(0)
                 .Short(5)
                 .Int(-1)
                 .AppendTo(b, kDrawMesh);
         },
         [&](const ScopedLogCapture& log)
         {
             EXPECT_EQ(m_Device.m_Draws.size(), 0u);
             EXPECT_EQ(log.Count("RenderingCommandBuffer: invalid pass index 5 in DrawMesh"), 1u);
         }},
        {"DrawProcedural draws its vertices for the one pass",
         [&](RenderingCommandBuffer& b)
         {
             // Here the pass is a full 32-bit field after the material: pass 1, then topology, 6
             // vertices, 1 instance and no property block. Naming one pass gives one draw, though
             // the material has two.
             Payload()
                 .Matrix(moved)
                 .Int(material->GetInstanceID())
                 .Int(1)
                 .Int(kPrimitiveTriangles)
                 .Int(6)
                 .Int(1)
                 .Int(-1)
                 .AppendTo(b, kDrawProcedural);
         },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(Count(Slot::kSlot_DrawNullGeometry), 1u);
             EXPECT_EQ(LastArguments(Slot::kSlot_DrawNullGeometry),
                       (std::vector<std::string>{std::to_string(kPrimitiveTriangles), "6", "1"}));
         }},
        {"DrawProcedural without its material draws nothing",
         [&](RenderingCommandBuffer& b) {
             // The material ID is 0, so there is nothing to draw with; the vertex and instance
             // counts are valid, which leaves the material as the reason.
             Payload()
                 .Matrix(moved)
                 .Int(0)
                 .Int(-1)
                 .Int(kPrimitiveTriangles)
                 .Int(6)
                 .Int(1)
                 .Int(-1)
                 .AppendTo(b, kDrawProcedural);
         },
         [&](const ScopedLogCapture&) { EXPECT_EQ(Count(Slot::kSlot_DrawNullGeometry), 0u); }},
        {"DrawProceduralIndirect draws from the argument buffer for every pass",
         [&](RenderingCommandBuffer& b)
         {
             // The argument buffer's ID 7 and the byte offset 16 take the place of the vertex and
             // instance counts. Pass -1 asks for both passes, hence two indirect draws with the
             // same arguments.
             Payload()
                 .Matrix(moved)
                 .Int(material->GetInstanceID())
                 .Int(-1)
                 .Int(kPrimitiveTriangles)
                 .Int(7)
                 .Int(16)
                 .Int(-1)
                 .AppendTo(b, kDrawProceduralIndirect);
         },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(Count(Slot::kSlot_DrawNullGeometryIndirect), 2u);
             EXPECT_EQ(LastArguments(Slot::kSlot_DrawNullGeometryIndirect),
                       (std::vector<std::string>{std::to_string(kPrimitiveTriangles), "7", "16"}));
         }},
        {"DrawMeshInstancedIndirect draws the mesh's buffers from the argument buffer for every pass",
         [&](RenderingCommandBuffer& b)
         {
             // This command carries no matrix; it starts with the mesh. Subset 1 and pass -1 are
             // 16-bit fields, followed by buffer 7, offset 16 and no property block.
             Payload()
                 .Int(mesh->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(1)
                 .Short(-1)
                 .Int(7)
                 .Int(16)
                 .Int(-1)
                 .AppendTo(b, kDrawMeshInstancedIndirect);
         },
         [&](const ScopedLogCapture&)
         {
             ASSERT_EQ(Count(Slot::kSlot_DrawBuffersIndirect), 2u) << "one draw per pass, no instancing flag needed";
             const std::vector<std::string> arguments = LastArguments(Slot::kSlot_DrawBuffersIndirect);
             // The size is fixed before single arguments are picked out by position, so a changed
             // recording fails here and doesn't read past the end.
             ASSERT_EQ(arguments.size(), 8u);
             EXPECT_NE(arguments[0], "null") << "the mesh's index buffer";
             EXPECT_EQ(arguments[3], std::to_string(kPrimitiveTriangles));
             EXPECT_EQ(arguments[4], "7") << "the argument buffer's device ID";
             EXPECT_EQ(arguments[5], "16");
             // The keyword is part of the shared context, so one left on would affect the variants
             // chosen by later draws.
             EXPECT_FALSE(m_Context.keywords.Test(26)) << "the procedural instancing keyword is cleared after";
         }},
        {"DrawMeshInstancedIndirect without its mesh draws nothing",
         [&](RenderingCommandBuffer& b)
         {
             Payload()
                 .Int(0)
                 .Int(material->GetInstanceID())
                 .Short(0)
                 .Short(-1)
                 .Int(7)
                 .Int(0)
                 .Int(-1)
                 .AppendTo(b, kDrawMeshInstancedIndirect);
         },
         [&](const ScopedLogCapture&) { EXPECT_EQ(Count(Slot::kSlot_DrawBuffersIndirect), 0u); }},
        {"DrawMeshInstanced refuses a material without instancing",
         [&](RenderingCommandBuffer& b)
         {
             // NewMaterial leaves instancing off, and that alone has to stop the draw. The missing
             // property block isn't reached as a reason, as the logged message shows.
             Payload()
                 .Int(mesh->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(0)
                 .Short(-1)
                 .Int(-1)
                 .AppendTo(b, kDrawMeshInstanced);
         },
         [&](const ScopedLogCapture& log)
         {
             EXPECT_EQ(m_Device.m_Draws.size(), 0u);
             EXPECT_EQ(log.Count("CommandBuffer: material 'Two' cannot be used with DrawMeshInstanced because it "
                                 "doesn't enable instancing."),
                       1u);
         }},
        {"SetComputeConstant writes the constant",
         [&](RenderingCommandBuffer& b) {
             // The third field is the size of the data in bytes: 4 for the single float that
             // follows.
             Payload()
                 .Int(compute->GetInstanceID())
                 .Int(kComputeConstant)
                 .Int(4)
                 .Float(2.5f)
                 .AppendTo(b, kSetComputeConstant);
         },
         [&](const ScopedLogCapture&)
         {
             float value = 0.0f;
             // The value is expected at the start of the first constant buffer. memcpy reads the
             // float out of raw bytes without relying on their type or alignment.
             std::memcpy(&value, compute->GetConstantMemory().data() + compute->GetConstantBufferOffset(0), 4);
             EXPECT_EQ(value, 2.5f);
         }},
        {"SetComputeTextureParam binds the texture's device ID",
         [&](RenderingCommandBuffer& b)
         {
             // The fields are shader, kernel 0, slot name and then the 12-byte target identifier,
             // so a temporary or built-in texture could be named the same way.
             Payload()
                 .Int(compute->GetInstanceID())
                 .Int(0)
                 .Int(kComputeTexture)
                 .Target(colorA->GetInstanceID())
                 .AppendTo(b, kSetComputeTextureParam);
         },
         [&](const ScopedLogCapture&)
         { EXPECT_EQ(compute->GetKernelTexture(0, 0), static_cast<int32_t>(colorA->GetTextureID())); }},
        {"SetComputeBuffer binds the buffer",
         [&](RenderingCommandBuffer& b) {
             // 77 is just a number here: no such buffer is created, and the row checks that the ID
             // arrives in the kernel's slot.
             Payload()
                 .Int(compute->GetInstanceID())
                 .Int(0)
                 .Int(kComputeBufferSlot)
                 .Int(77)
                 .AppendTo(b, kSetComputeBuffer);
         },
         [&](const ScopedLogCapture&) { EXPECT_EQ(compute->GetKernelBuffer(0, 0), 77); }},
        {"Dispatch runs the kernel's program with the groups",
         [&](RenderingCommandBuffer& b)
         { Payload().Int(compute->GetInstanceID()).Int(0).Int(2).Int(3).Int(4).Int(0).Int(0).AppendTo(b, kDispatch); },
         [&](const ScopedLogCapture&)
         {
             // The first recorded argument is the program, which varies between runs, so it is
             // skipped and just the three group counts are compared.
             const std::vector<std::string> arguments = LastArguments(Slot::kSlot_DispatchComputeProgram);
             ASSERT_EQ(arguments.size(), 4u);
             EXPECT_EQ(std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                       (std::vector<std::string>{"2", "3", "4"}));
         }},
        {"Dispatch with an argument buffer dispatches indirectly",
         [&](RenderingCommandBuffer& b)
         { Payload().Int(compute->GetInstanceID()).Int(0).Int(2).Int(3).Int(4).Int(9).Int(12).AppendTo(b, kDispatch); },
         [&](const ScopedLogCapture&)
         {
             // Non-zero buffer ID 9 turns the same command into an indirect dispatch: the device
             // gets the program, the buffer and byte offset 12, and the group counts 2, 3 and 4
             // are not handed on.
             const std::vector<std::string> arguments = LastArguments(Slot::kSlot_DispatchComputeProgramIndirect);
             ASSERT_EQ(arguments.size(), 3u);
             EXPECT_EQ(arguments[1], "9");
             EXPECT_EQ(arguments[2], "12");
         }},
        {"Dispatch of an unknown compute shader does nothing",
         [&](RenderingCommandBuffer& b)
         { Payload().Int(0).Int(0).Int(2).Int(3).Int(4).Int(0).Int(0).AppendTo(b, kDispatch); },
         [&](const ScopedLogCapture&) { EXPECT_EQ(Count(Slot::kSlot_DispatchComputeProgram), 0u); }},
        {"CopyBufferCounter copies the counter into the destination",
         [&](RenderingCommandBuffer& b) {
             // Two pointers and the offset make 20 bytes on a 64-bit build; the 4 zeros fill the
             // payload up to 24.
             Payload()
                 .Pointer(&counterSource)
                 .Pointer(&counterDestination)
                 .Int(8)
                 .Zeros(4)
                 .AppendTo(b, kCopyBufferCounter);
         },
         [&](const ScopedLogCapture&) {
             // The device is given the IDs read out of the two handles, 11 and 12, followed by the
             // destination offset.
             EXPECT_EQ(LastArguments(Slot::kSlot_CopyComputeBufferCount), (std::vector<std::string>{"11", "12", "8"}));
         }},
        {"SetRenderTarget binds the texture",
         [&](RenderingCommandBuffer& b)
         { Payload().Target(colorA->GetInstanceID()).Int(0).Int(-1).Int(0).AppendTo(b, kSetRenderTarget); },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(m_Device.m_ActiveTargets.colorCount, 1);
             EXPECT_EQ(m_Device.m_ActiveTargets.color[0], colorA->GetColorSurface());
             // The engine's idea of the active texture has to follow the device's, since the
             // restore and later look-ups go by it.
             EXPECT_EQ(RenderTexture::GetActive(), colorA);
         }},
        {"SetRenderTargets binds several colours with another's depth",
         [&](RenderingCommandBuffer& b)
         {
             // Colours are stored as three arrays of 8 slots, not as 8 identifiers: IDs, types and
             // names at 32 bytes each. With the count, the 12-byte depth identifier and three more
             // words, the payload is 4 + 96 + 12 + 12 = 124 bytes.
             Payload p;
             // Two IDs and 24 zero bytes fill the 8 slots.
             p.Int(2).Int(colorA->GetInstanceID()).Int(colorB->GetInstanceID()).Zeros(24);
             p.Zeros(32);                 // colour types
             // Used slots need -1 here to say they have no name; the remaining 6 are beyond the
             // count of 2.
             p.Int(-1).Int(-1).Zeros(24); // colour names
             p.Target(other->GetInstanceID()).Int(0).Int(-1).Int(0);
             p.AppendTo(b, kSetRenderTargets);
         },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(m_Device.m_ActiveTargets.colorCount, 2);
             EXPECT_EQ(m_Device.m_ActiveTargets.color[0], colorA->GetColorSurface());
             EXPECT_EQ(m_Device.m_ActiveTargets.color[1], colorB->GetColorSurface());
             // The depth comes from a third texture, so using the first colour's own depth surface
             // by mistake would be caught.
             EXPECT_EQ(m_Device.m_ActiveTargets.depth, other->GetDepthSurface());
         }},
        {"SetRenderTargets with a missing depth temporary binds nothing",
         [&](RenderingCommandBuffer& b)
         {
             Payload p;
             // One valid colour and 7 empty slots in each array, so only the depth identifier can
             // make the command fail.
             p.Int(1).Int(colorA->GetInstanceID()).Zeros(28).Zeros(32).Int(-1).Zeros(28);
             p.Target(0, 0, missingName).Int(0).Int(-1).Int(0);
             p.AppendTo(b, kSetRenderTargets);
         },
         [&](const ScopedLogCapture& log)
         {
             // The targets are set together or not at all: the colour resolves, yet nothing is
             // bound.
             EXPECT_EQ(Count(Slot::kSlot_ApplyRenderTargets), 0u);
             EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _NeverAllocated not found while executing "
                                 "table (SetRenderTarget depth buffer)"),
                       1u);
         }},
        {"AllocateTemporaryTarget makes a temporary by name: global, filtered, and a target by its name",
         [&](RenderingCommandBuffer& b)
         {
             // The descriptor begins with width and height, 16 by 16, a size that no other texture
             // in this table has.
             const int32_t descriptor[10] = {16, 16, 0, kRTFormatARGB32, 0, 1, 0, 0, 0, 0};
             b.AllocateTemporaryTarget(FastPropertyName("_Scratch").index, descriptor, 0, false);
             // The target is given by name alone, with texture ID 0 and type 0, so it resolves
             // only if the allocation before it registered the temporary under that name.
             Payload()
                 .Target(0, 0, FastPropertyName("_Scratch").index)
                 .Int(0)
                 .Int(-1)
                 .Int(0)
                 .AppendTo(b, kSetRenderTarget);
         },
         [&](const ScopedLogCapture&)
         {
             RenderTexture* scratch = RenderTexture::GetActive();
             ASSERT_NE(scratch, nullptr);
             EXPECT_EQ(scratch->GetSpec().width, 16);
             EXPECT_EQ(scratch->GetSettings().m_FilterMode, 0);
             // A negative offset means that the property isn't in the sheet, and reading a value
             // with it would be invalid, hence the ASSERT before the read.
             const int32_t offset = m_Globals.FindTextureValueOffset(FastPropertyName("_Scratch"));
             ASSERT_GE(offset, 0);
             EXPECT_EQ(m_Globals.GetTextureValue(offset).textureID, static_cast<int32_t>(scratch->GetTextureID()));
         }},
        {"CopyTexture copies the whole texture",
         [&](RenderingCommandBuffer& b)
         {
             // The source identifier is followed by six words and the destination by four, all 0
             // here; the last word, 1, selects the copy of the whole texture.
             Payload()
                 .Target(colorA->GetInstanceID())
                 .Zeros(24)
                 .Target(colorB->GetInstanceID())
                 .Zeros(16)
                 .Int(1)
                 .AppendTo(b, kCopyTexture);
         },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(LastArguments(Slot::kSlot_CopyTexture),
                       (std::vector<std::string>{std::to_string(colorA->GetTextureID()),
                                                 std::to_string(colorB->GetTextureID())}));
         }},
        {"CopyTexture copies a region",
         [&](RenderingCommandBuffer& b)
         {
             // The same 68-byte layout as the whole copy, with the words filled in: source corner
             // (1, 2), size 8 by 4, destination corner (5, 6). The last word, 4, selects the
             // region copy.
             Payload()
                 .Target(colorA->GetInstanceID())
                 .Int(0)
                 .Int(0)
                 .Int(1)
                 .Int(2)
                 .Int(8)
                 .Int(4)
                 .Target(colorB->GetInstanceID())
                 .Int(0)
                 .Int(0)
                 .Int(5)
                 .Int(6)
                 .Int(4)
                 .AppendTo(b, kCopyTexture);
         },
         [&](const ScopedLogCapture&)
         {
             const std::vector<std::string> arguments = LastArguments(Slot::kSlot_CopyTextureRegion);
             ASSERT_EQ(arguments.size(), 12u);
             // Arguments 3 to 6 are the source rectangle and 10 and 11 the destination corner.
             // Different numbers in each place would show two of them swapped.
             EXPECT_EQ(std::vector<std::string>(arguments.begin() + 3, arguments.begin() + 7),
                       (std::vector<std::string>{"1", "2", "8", "4"}));
             EXPECT_EQ(arguments[10], "5");
             EXPECT_EQ(arguments[11], "6");
         }},
        {"CopyTexture to a missing temporary copies nothing",
         [&](RenderingCommandBuffer& b)
         {
             // The source is valid and the destination is not, so the message has to name the
             // destination.
             Payload()
                 .Target(colorA->GetInstanceID())
                 .Zeros(24)
                 .Target(0, 0, missingName)
                 .Zeros(16)
                 .Int(1)
                 .AppendTo(b, kCopyTexture);
         },
         [&](const ScopedLogCapture& log)
         {
             EXPECT_EQ(Count(Slot::kSlot_CopyTexture), 0u);
             EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _NeverAllocated not found while executing "
                                 "table (Copy destination)"),
                       1u);
         }},
        {"Blit draws the material's passes into the destination",
         [&](RenderingCommandBuffer& b)
         {
             // Two identifiers, the material, a 16-bit pass and 2 bytes of padding: 12 + 12 + 4 +
             // 2 + 2 = 32 bytes.
             Payload()
                 .Target(colorA->GetInstanceID())
                 .Target(colorB->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(-1)
                 .Zeros(2)
                 .AppendTo(b, kBlit);
         },
         [&](const ScopedLogCapture&)
         {
             EXPECT_EQ(Count(Slot::kSlot_ImmediateEnd), 2u) << "one quad per pass";
             // The destination stays bound after the blit because the table keeps the state.
             EXPECT_EQ(m_Device.m_ActiveTargets.color[0], colorB->GetColorSurface());
         }},
        {"Blit with a pass the material lacks draws nothing and names no material",
         [&](RenderingCommandBuffer& b)
         {
             Payload()
                 .Target(colorA->GetInstanceID())
                 .Target(colorB->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(5)
                 .Zeros(2)
                 .AppendTo(b, kBlit);
         },
         [&](const ScopedLogCapture& log)
         {
             EXPECT_EQ(Count(Slot::kSlot_ImmediateEnd), 0u);
             // The material is called "Two", but this message has a fixed placeholder for the
             // name; the pass count of 2 is still the real one.
             EXPECT_EQ(log.Count("Invalid pass number (5) for Graphics.Blit (Material \"(Unknown material)\" with 2 "
                                 "passes)"),
                       1u);
         }},
        {"Blit from a built-in texture the camera never made draws nothing",
         [&](RenderingCommandBuffer& b)
         {
             // The source is built-in type 7 with no texture ID and no name. No camera stack has
             // made such a texture, so the source can't be resolved.
             Payload()
                 .Target(0, 7)
                 .Target(colorB->GetInstanceID())
                 .Int(material->GetInstanceID())
                 .Short(-1)
                 .Zeros(2)
                 .AppendTo(b, kBlit);
         },
         [&](const ScopedLogCapture& log)
         {
             EXPECT_EQ(Count(Slot::kSlot_ImmediateEnd), 0u);
             EXPECT_EQ(log.Count("CommandBuffer: built-in render texture type 7 not found while executing table (Blit "
                                 "source)"),
                       1u);
         }},
        {"SetGlobalTexture sets the texture property",
         [&](RenderingCommandBuffer& b) {
             // The property comes first and the texture's identifier after it, 16 bytes in all.
             Payload()
                 .Int(FastPropertyName("_Shared").index)
                 .Target(colorA->GetInstanceID())
                 .AppendTo(b, kSetGlobalTexture);
         },
         [&](const ScopedLogCapture&)
         {
             const int32_t offset = m_Globals.FindTextureValueOffset(FastPropertyName("_Shared"));
             ASSERT_GE(offset, 0);
             // The sheet holds the texture's device ID, not the instance ID that the command
             // carries.
             EXPECT_EQ(m_Globals.GetTextureValue(offset).textureID, static_cast<int32_t>(colorA->GetTextureID()));
         }},
        {"SetGlobalTexture of a missing temporary sets nothing",
         [&](RenderingCommandBuffer& b) {
             Payload()
                 .Int(FastPropertyName("_NotShared").index)
                 .Target(0, 0, missingName)
                 .AppendTo(b, kSetGlobalTexture);
         },
         [&](const ScopedLogCapture& log)
         {
             // A failed look-up must not leave an entry behind, so the property has to be absent,
             // not present with an ID of 0.
             EXPECT_LT(m_Globals.FindTextureValueOffset(FastPropertyName("_NotShared")), 0);
             EXPECT_EQ(log.Count("CommandBuffer: temporary render texture _NeverAllocated not found while executing "
                                 "table (SetGlobalTexture)"),
                       1u);
         }},
        {"SetGlobalBuffer sets the buffer property",
         [&](RenderingCommandBuffer& b)
         { Payload().Int(FastPropertyName("_Points").index).Int(42).AppendTo(b, kSetGlobalBuffer); },
         [&](const ScopedLogCapture&) { EXPECT_GE(m_Globals.FindBufferValueOffset(FastPropertyName("_Points")), 0); }},
        {"SetGlobalVectorArray sets an array of the count",
         [&](RenderingCommandBuffer& b)
         {
             // The count is in vectors: 3, followed by 3 x 4 = 12 floats. The payload is 4 + 4 +
             // 48 = 56 bytes.
             Payload p;
             p.Int(FastPropertyName("_Corners").index).Int(3);
             for (int32_t i = 0; i < 12; ++i)
                 p.Float(float(i));
             p.AppendTo(b, kSetGlobalVectorArray);
         },
         [&](const ScopedLogCapture&)
         {
             const int32_t index = m_Globals.FindProperty(FastPropertyName("_Corners"), kShaderPropVector);
             ASSERT_GE(index, 0);
             // The size is counted in vectors as well, so it is 3 and not 12.
             EXPECT_EQ(m_Globals.ArraySizeAt(index), 3);
         }},
        {"SetGlobalVector of a built-in vector writes the device's table",
         [&](RenderingCommandBuffer& b)
         { Payload().Int(builtinVector).Float(1).Float(2).Float(3).Float(4).AppendTo(b, kSetGlobalVector); },
         [&](const ScopedLogCapture&)
         {
             // The command stored (1, 2, 3, 4); the second and the last component are enough to
             // show that the order was kept.
             const BuiltinVector4& value = m_Device.GetBuiltinState().vectors[3];
             EXPECT_EQ(value.y, 2.0f);
             EXPECT_EQ(value.w, 4.0f);
         }},
        {"SetCameraMatrices sets the view",
         [&](RenderingCommandBuffer& b)
         { Payload().Matrix(Matrix4x4f()).Matrix(moved).Byte(0).Byte(1).Zeros(2).AppendTo(b, kSetCameraMatrices); },
         [&](const ScopedLogCapture&)
         { EXPECT_TRUE(CompareApproximately4x4(moved, m_Device.GetViewMatrix(), 1e-6f)); }},
        {"SetShadowmapSampling mode 1 samples the map raw and by point",
         [&](RenderingCommandBuffer& b)
         { Payload().Target(shadowMap->GetInstanceID()).Int(1).AppendTo(b, kSetShadowmapSampling); },
         [&](const ScopedLogCapture&)
         {
             // Mode 1 changes two things on the texture: the sampling mode, and the filter mode,
             // which the test set to 1 and which is now 0.
             EXPECT_EQ(shadowMap->GetShadowSamplingMode(), 1);
             EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 0);
         }},
        {"SetShadowmapSampling leaves a texture of another format",
         [&](RenderingCommandBuffer& b)
         { Payload().Target(colorA->GetInstanceID()).Int(1).AppendTo(b, kSetShadowmapSampling); },
         [&](const ScopedLogCapture&) { EXPECT_EQ(colorA->GetSettings().m_FilterMode, 1); }},
        {"CallDeviceCallback calls the function with the event through the device",
         [&](RenderingCommandBuffer& b)
         {
             // The function's address is stored like any other pointer, followed by the event ID
             // and 4 bytes of padding: 16 bytes on a 64-bit build.
             void (*function)(int32_t) = &RecordDeviceCallback;
             Payload()
                 .Pointer(reinterpret_cast<const void*>(function))
                 .Int(31)
                 .Zeros(4)
                 .AppendTo(b, kCallDeviceCallback);
         },
         [&](const ScopedLogCapture&)
         {
             // The call has to be counted by the device as well as by the function, which shows
             // that it wasn't made directly.
             EXPECT_EQ(Count(Slot::kSlot_IssuePluginCallback), 1u);
             EXPECT_EQ(s_CallbackCount, 1);
             EXPECT_EQ(s_CallbackEvent, 31);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Each replay keeps its state, so the previous row's target would otherwise still be
        // bound. The recorded calls, draws and once-only messages are cleared for the same reason.
        RenderTexture::SetActive(nullptr);
        m_Device.ClearCalls();
        m_Device.m_Draws.clear();
        ClearLoggedMessages();
        RenderingCommandBuffer& buffer = NewBuffer("table");
        row.record(buffer);
        // Opened after recording, so the log holds what the replay reported.
        ScopedLogCapture log;
        // The state is kept so that the row's effect can be read after it.
        Execute(buffer, kCommandBufferKeepState);
        row.check(log);
        // A command that the caps had blocked could look like a valid no-op in the rows that
        // expect nothing; this check rules that out.
        for (const std::string& warning : log.Warnings())
            EXPECT_EQ(warning.find("not supported"), std::string::npos) << warning;
    }
}

// A replay that binds other targets gives back every colour surface with its
// texture, the depth surface and the cube face; the context flag is 1 while
// the commands run and its own value afterwards.
TEST_F(CommandBufferReplayTest, SeveralTargetsAndTheCubeFaceAreGivenBack)
{
    RenderTexture* cube = NewRenderTexture(32, 32, kRTFormatARGB32, kTexDimCube);
    RenderTexture* second = NewRenderTexture(32, 32);
    RenderTexture* depth = NewRenderTexture(32, 32);
    RenderTexture* elsewhere = NewRenderTexture(16, 16);
    RenderSurfaceBase* colors[2] = {cube->GetColorSurface(), second->GetColorSurface()};
    RenderTexture* textures[2] = {cube, second};
    // Binds two colours, the depth of a third texture and cube face 3. Each is something that a
    // restore of just the first target would lose.
    ASSERT_TRUE(SetRenderTargets(2, colors, depth->GetDepthSurface(), textures, 0, 3, 0, 0));
    ASSERT_EQ(m_Device.GetActiveCubemapFace(), 3);

    RenderingCommandBuffer& buffer = NewBuffer("targets");
    Payload().Target(elsewhere->GetInstanceID()).Int(0).Int(-1).Int(0).AppendTo(buffer, kSetRenderTarget);
    void (*function)(int32_t) = &RecordDeviceCallback;
    // Recorded after the target change, so the callback runs in the middle of the replay and can
    // read the context's flag.
    Payload().Pointer(reinterpret_cast<const void*>(function)).Int(1).Zeros(4).AppendTo(buffer, kCallDeviceCallback);
    s_CallbackContext = &m_Context;
    // Cleared first, so a 1 can have come only from the callback.
    s_CallbackContextFlag = 0;
    Execute(buffer);

    EXPECT_EQ(s_CallbackContextFlag, 1) << "the commands run with the flag set";
    EXPECT_EQ(m_Context.stencilFlag, 0) << "the context's own flag is given back";
    EXPECT_EQ(m_Device.m_ActiveTargets.colorCount, 2);
    EXPECT_EQ(m_Device.m_ActiveTargets.color[0], cube->GetColorSurface());
    EXPECT_EQ(m_Device.m_ActiveTargets.color[1], second->GetColorSurface());
    EXPECT_EQ(m_Device.m_ActiveTargets.depth, depth->GetDepthSurface());
    EXPECT_EQ(m_Device.GetActiveCubemapFace(), 3);
    // The active textures are tracked per colour slot, apart from the surfaces on the device, so
    // both records are checked.
    EXPECT_EQ(RenderTexture::GetActive(0), cube);
    EXPECT_EQ(RenderTexture::GetActive(1), second);

    // A replay that changes no target binds none.
    m_Device.ClearCalls();
    RenderingCommandBuffer& quiet = NewBuffer("quiet");
    quiet.SetGlobalFloat(FastPropertyName("_Quiet").index, 1.0f);
    Execute(quiet);
    // The restore must not rebind targets that didn't change; not a single bind is expected.
    EXPECT_EQ(Count(Slot::kSlot_ApplyRenderTargets), 0u);

    // With the state kept the command's target stays.
    Execute(buffer, kCommandBufferKeepState);
    // The same buffer is replayed a second time, so a replay doesn't use up the recorded commands.
    EXPECT_EQ(m_Device.m_ActiveTargets.colorCount, 1);
    EXPECT_EQ(m_Device.m_ActiveTargets.color[0], elsewhere->GetColorSurface());
    // Keeping the state covers the context flag too: it stays at the value the replay gave it.
    EXPECT_EQ(m_Context.stencilFlag, 1);
}

// The shadow map a replay samples differently gets its sampling and filter
// mode back at the end, unless the state is kept.
TEST_F(CommandBufferReplayTest, AShadowMapsSamplingAndFilterModeAreGivenBack)
{
    RenderTexture* shadowMap = NewRenderTexture(64, 64, kRTFormatShadowMap);
    // Filter mode 2 differs from the 0 that the command sets, so both the change and its undoing
    // are visible.
    shadowMap->SetFilterMode(2);
    const int32_t before = shadowMap->GetShadowSamplingMode();
    RenderingCommandBuffer& buffer = NewBuffer("shadow sampling");
    Payload().Target(shadowMap->GetInstanceID()).Int(1).AppendTo(buffer, kSetShadowmapSampling);
    // A precondition: if the map already sampled in mode 1, the first replay would pass without
    // restoring anything.
    ASSERT_NE(before, 1);

    // The first replay checks the restore and the second the kept state. In the other order the
    // map would already have been changed when the restore was checked.
    Execute(buffer);
    EXPECT_EQ(shadowMap->GetShadowSamplingMode(), before);
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 2);

    Execute(buffer, kCommandBufferKeepState);
    EXPECT_EQ(shadowMap->GetShadowSamplingMode(), 1);
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 0);
}
} // namespace

namespace
{
// Programs of this device read an instancing buffer of two object-to-world
// matrices, so a batch of instances is drawn two at a time.
class InstancingTestDevice final : public ShaderTestDevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output) override
    {
        GpuProgram* program = ShaderTestDevice::CreateGpuProgram(type, source, output);
        // Both the output and its parameter table may be null, in which case the program is
        // returned as the base class made it.
        if (output != nullptr && output->parameters != nullptr)
        {
            // The buffer is added first because the matrix parameter has to name the buffer it
            // lives in by the returned index. The array length of 2 is what limits a single draw
            // to two instances.
            const int32_t buffer = output->parameters->AddConstantBuffer("VeltoInstancing_Replay", 0, 0, 1);
            output->parameters->AddMatrixParameter("velto_ObjectToWorldArray", 0, 2, 0, 4, 4, buffer, 0, nullptr);
        }
        return program;
    }
};

TEST_F(CommandBufferReplayTest, DrawMeshInstancedDrawsTheBlocksInstancesInChunksOfTheProgramsArray)
{
    InstancingTestDevice device;
    // Made current before the mesh and the material are created, so that their device resources
    // and programs belong to it and the programs report the instancing array.
    SetCurrentGfxDevice(&device);
    Mesh* mesh = NewMesh();
    Material* material = NewMaterial(1, "Instanced");
    // Off by default; without it the command would be refused, as a row of the table test shows.
    material->m_EnableInstancingVariants = true;
    auto* block = new ShaderPropertySheet();
    std::vector<Matrix4x4f> matrices(5);
    for (Matrix4x4f& matrix : matrices)
        matrix.MakeIdentity();
    // The number of instances isn't a field of the command: it is the size of this array in the
    // property block, here 5.
    block->SetArray(FastPropertyName("velto_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 5);
    RenderingCommandBuffer& buffer = NewBuffer("instanced");
    const int32_t blockIndex = buffer.AddPropertyBlock(block);
    // The buffer keeps the block alive from here on, so the test can give up its own reference
    // before the replay.
    block->UnrefAndDelete();
    // Subset 1 and pass 0 as 16-bit fields, then the index AddPropertyBlock returned.
    Payload()
        .Int(mesh->GetInstanceID())
        .Int(material->GetInstanceID())
        .Short(1)
        .Short(0)
        .Int(blockIndex)
        .AppendTo(buffer, kDrawMeshInstanced);
    // The same draw without its block has no instances to draw.
    Payload()
        .Int(mesh->GetInstanceID())
        .Int(material->GetInstanceID())
        .Short(1)
        .Short(0)
        .Int(-1)
        .AppendTo(buffer, kDrawMeshInstanced);
    Execute(buffer);
    // What was made on this device is freed on it.
    ReleaseBuffersAndObjects();
    // The other device is current again before the first ASSERT, which may return early. Otherwise
    // a failure would leave the current device pointing at a destroyed local object.
    SetCurrentGfxDevice(&m_Device);
    // Five instances at two a draw make draws of 2, 2 and 1. The second command adds none, so the
    // total stays at 3.
    ASSERT_EQ(device.m_Draws.size(), 3u) << "five instances, two a draw";
    EXPECT_EQ(device.m_Draws[0].ranges[0].instanceCount, 2u);
    EXPECT_EQ(device.m_Draws[2].ranges[0].instanceCount, 1u);
    EXPECT_EQ(device.m_Draws[0].ranges[0].firstIndexByte, 6u) << "subset 1";
    EXPECT_FALSE(m_Context.keywords.Test(25)) << "the instancing keyword is on only for the draw";
}
} // namespace
