// Draws through the GLES device on Mesa: vertex attributes from declarations,
// indexed draws from device buffers and immediate-mode strips.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstantBuffers.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Counts every call through the entry-point table.
int g_GfxDeviceGLESDrawCalls = 0;

// Function defaults to the type of the table member itself, so naming the member is enough to pick
// the right specialisation. The primary template has no body, which turns a member that is not a
// plain function pointer into a compile error.
template <auto Member, typename Function = std::remove_reference_t<decltype(std::declval<GLApi&>().*Member)>>
struct GfxDeviceGLESDrawCounter;
template <auto Member, typename Result, typename... Arguments>
struct GfxDeviceGLESDrawCounter<Member, Result (*)(Arguments...)>
{
    // Each entry point gets its own instantiation and so its own saved pointer, even where two
    // entry points share a signature.
    static inline Result (*real)(Arguments...) = nullptr;
    // Has the signature of the entry it replaces, so its address fits in the table, and hands the
    // arguments and the result through unchanged. GL behaves as before while the calls are
    // counted.
    static Result Call(Arguments... arguments)
    {
        ++g_GfxDeviceGLESDrawCalls;
        return real(arguments...);
    }
    static void Install(GLApi& api)
    {
        // An entry the context lacks stays null, so code that tests the pointer for support still
        // gets the right answer.
        if (api.*Member == nullptr)
            return;
        // The driver's function has to be saved before the slot is overwritten, since Call reaches
        // GL only through this copy.
        real = api.*Member;
        api.*Member = &Call;
    }
};

// Counts the calls of one entry point, apart from every other.
template <auto Member, typename Function = std::remove_reference_t<decltype(std::declval<GLApi&>().*Member)>>
struct GfxDeviceGLESEntryCounter;
// Unlike the counter above, this one may be installed again and again on the same table, which
// lets a test restart the count for each case.
template <auto Member, typename Result, typename... Arguments>
struct GfxDeviceGLESEntryCounter<Member, Result (*)(Arguments...)>
{
    static inline Result (*real)(Arguments...) = nullptr;
    // One counter per instantiation, so calls to glDrawElements do not show up under
    // glDrawElementsBaseVertex.
    static inline int calls = 0;
    static Result Call(Arguments... arguments)
    {
        ++calls;
        return real(arguments...);
    }
    static void Install(GLApi& api)
    {
        // Zeroed before the early return: a repeated install restarts the count although the hook
        // is already in place, and an entry the context lacks reads as 0 calls.
        calls = 0;
        // A slot that already holds Call must be left alone. Saving Call as the real function
        // would make it call itself without end.
        if (api.*Member == nullptr || api.*Member == &Call)
            return;
        real = api.*Member;
        api.*Member = &Call;
    }
};

// Wraps the table by expanding both entry-point lists with one macro, so an entry added to either
// list is counted without a change here. The installs make no GL calls themselves, but callers
// still zero the shared counter just before the draw they measure.
void GfxDeviceGLESDrawCountEveryCall(GLApi& api)
{
#define VELTO_GLES_DRAW_TEST_COUNT(Name, Type) GfxDeviceGLESDrawCounter<&GLApi::Name>::Install(api);
    VELTO_GL_CORE_ENTRY_POINTS(VELTO_GLES_DRAW_TEST_COUNT)
    VELTO_GL_EXTRA_ENTRY_POINTS(VELTO_GLES_DRAW_TEST_COUNT)
#undef VELTO_GLES_DRAW_TEST_COUNT
}

// Base of the draw tests: a GLES device with a 64x64 colour target, plus the program, its
// reflection output and its parameters. Tests draw through the device and judge the result by
// read-back pixels, GL state or call counts.
class GfxDeviceGLESDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64));
        // Starts from opaque black, so a draw that does nothing is told apart from the colours the
        // tests expect.
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        // The program was built on the device's entry-point table, so it goes first, while the
        // device and its context still exist.
        program.reset();
        gles.Destroy();
        device = nullptr;
        // The capabilities are global state filled for this device; resetting them keeps them from
        // leaking into the next test, which may use another API level.
        ResetGraphicsCaps();
    }
    // Makes the program current with _Color, when it has one, set to red, and
    // the first uniform block's first member, when there is one, set to blockValue.
    void UseProgram(const std::string& text, std::array<float, 4> blockValue = {})
    {
        // Both are emptied first, so nothing reflected from an earlier program remains when a test
        // calls this twice. The output refers to the fixture's parameters, which therefore have to
        // live as long as the program uses them.
        output = GpuProgramCreateOutput{};
        parameters = GpuProgramParameters{};
        output.parameters = &parameters;
        program = std::make_unique<GlslGpuProgramGLES>(device->Api(), text.data(), text.size(), output);
        ASSERT_TRUE(program->IsSupported());
        std::vector<uint8_t> stream;
        // Appends raw bytes. The stream has no padding: a program with only _Color gives 4 + 16 +
        // 4 + 8 = 32 bytes, for header, colour, end mark and tail.
        auto put = [&](const void* data, size_t size)
        { stream.insert(stream.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size); };
        const std::vector<ValueParameter>& values = parameters.ValueParameterArray().values;
        // The position of _Color among the reflected values is not fixed, so it is looked up by
        // name. A program without it just gets no entry.
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(FastPropertyName::GetName(values[i].name), "_Color") == 0)
            {
                // The low 16 bits carry the index of the value in its list: index 0 gives 0x10000,
                // index 2 gives 0x10002.
                const int32_t header = static_cast<int32_t>((1u << 16) | i);
                const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
                put(&header, 4);
                put(red, sizeof(red));
            }
        // Ends a list of values. A header is at least 0x10000, so it cannot be mistaken for this
        // mark.
        const int32_t end = 0xFFFF;
        put(&end, 4);
        // Each uniform block has its own list with its own end mark, written even when no value
        // precedes it. Leaving one out would shift the lists of the blocks that follow.
        for (size_t b = 0; b < parameters.ConstantBuffers().size(); ++b)
        {
            if (b == 0 && !parameters.ConstantBuffers()[0].block.values.empty())
            {
                // Index 0 within the block's own list, followed by the four floats as 16 bytes.
                const int32_t header = static_cast<int32_t>(1u << 16);
                put(&header, 4);
                put(blockValue.data(), 16);
            }
            put(&end, 4);
        }
        const int32_t tail[] = {0, -1};
        put(tail, sizeof(tail));
        // The stream is a local that dies on return, while the program and the parameters are
        // fixture members that live on. The device may read the stream's bytes only during this
        // call.
        device->SetGlslProgram(program.get(), &parameters, stream.data(), stream.size());
    }
    // Replaces the set-up's device with a desktop core one drawing into a new
    // 64x64 target.
    void UseDesktopCoreDevice()
    {
        // The old device goes before the capabilities are reset, and the new one is created after
        // that, so what it detects is not mixed with the ES values. The new target is not cleared
        // here; the tests clear it themselves. Since a failed ASSERT only leaves this helper,
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        gles.DestroyDevice();
        device = nullptr;
        ResetGraphicsCaps();
        device = gles.CreateDevice(kGfxRendererOpenGLCore);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(gles.CreateTarget(64, 64));
    }
    // Reads one pixel of the current target. A failed read is reported with EXPECT, because ASSERT
    // cannot be used in a function that returns a value, and then yields whatever the zeroed array
    // holds.
    std::array<uint8_t, 4> Pixel(int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }
    GLint Attribute(GLuint index, GLenum name)
    {
        // GL leaves the variable alone when a query fails, so -1 keeps an error from passing as a
        // real value of 0.
        GLint value = -1;
        device->Api().glGetVertexAttribiv(index, name, &value);
        return value;
    }

    GlesTestContext gles;
    // Made and destroyed through gles, so the tests never delete it. It is null between devices.
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    // Filled when a program is created; its channelMask, one bit per vertex channel the program
    // reads, is what the tests pass on to the draws.
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
};

constexpr std::array<uint8_t, 4> kGfxDeviceGLESDrawRed{255, 0, 0, 255};

// The desktop GLSL fragment stage that fills with _Color (red, see UseProgram).
constexpr const char* kGfxDeviceGLESDesktopColourFragment = R"(#ifdef FRAGMENT
#version 150
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

// A program that draws each vertex in its own colour, and the vertex it reads:
// a position and four colour bytes.
constexpr const char* kGfxDeviceGLESVertexColourProgram = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
in vec4 _glesColor;
out vec4 color;
void main() { gl_Position = _glesVertex; color = _glesColor; }
#endif
#ifdef FRAGMENT
#version 300 es
in vec4 color;
out vec4 fragColor;
void main() { fragColor = color; }
#endif
)";
// Sixteen bytes with no padding: the position at offset 0 and the colour at offset 12. The vertex
// layouts below spell out these offsets, so a change here has to be made there too.
struct GfxDeviceGLESColouredVertex
{
    float x, y, z;
    uint8_t rgba[4];
};
} // namespace

// An attribute's location is the rank of its channel's bit among the set bits of the mask, not the
// channel's number. The test issues no draw; it sets attributes and asks GL what arrived.
TEST_F(GfxDeviceGLESDrawTest, AttributesTakeTheLocationOfTheirPlaceInTheMask)
{
    GfxBufferDesc desc;
    desc.size = 64 * 4;
    desc.kind = kGfxBufferVertex;
    const std::vector<uint8_t> contents(64 * 4, 0);
    GfxBuffer* buffer = device->CreateBuffer(desc, contents.data(), 0);
    VertexChannelLayout layout{};
    // The fields are stream, byte offset, format and dimension. The four channels are packed at 0,
    // 12, 16 and 24, and the last takes 4 bytes, which gives the stride of 28 used below.
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};  // position, float3
    layout.channels[2] = ChannelInfo{0, 12, 2, 3}; // colour bytes, dimension 3
    layout.channels[3] = ChannelInfo{0, 16, 0, 2}; // texcoord 0
    layout.channels[7] = ChannelInfo{0, 24, 4, 1}; // tangent as integers
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    // Equal layouts give the same declaration, which is why the tests can ask for it again at each
    // draw.
    EXPECT_EQ(device->GetVertexDeclaration(layout), declaration);
    VertexStream stream{buffer, 28};

    // Mask 0b1101 has bits 0, 2 and 3 set, so position goes to location 0, colour to 1 and
    // texcoord 0 to 2.
    device->SetVertexAttributes(0b1101, declaration, &stream, 0, 1, 0);
    // Colour bytes are fed as four normalised components although the declaration says dimension
    // 3.
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_SIZE), 4);
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1);
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_TYPE), GL_UNSIGNED_BYTE);
    EXPECT_EQ(Attribute(2, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);
    // This mask is by location, not by channel: three fed channels give 0b111, where the channel
    // mask was 0b1101.
    EXPECT_EQ(device->EnabledAttributeMask(), 0b111u);

    // Normal is in the mask but not in the mesh: it keeps location 1 unfed.
    device->SetVertexAttributes(0b1011, declaration, &stream, 0, 1, 0);
    // Location 1 was enabled by the call before, so this also shows that an array no longer fed is
    // switched off. Texcoord 0 stays at location 2, because the missing normal still takes up its
    // rank.
    EXPECT_EQ(device->EnabledAttributeMask(), 0b101u);
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0);
    EXPECT_EQ(Attribute(2, GL_VERTEX_ATTRIB_ARRAY_SIZE), 2);

    // Unsigned integers stay integers; the first vertex moves the offset.
    device->SetVertexAttributes(0b10000001, declaration, &stream, 2, 1, 0);
    // Bits 0 and 7 are set, so the tangent, channel 7, lands at location 1.
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_INTEGER), 1);
    GLvoid* pointer = nullptr;
    // The integer query cannot return a pointer; GL has a separate entry point for that, loaded
    // here by name.
    const auto getPointer =
        reinterpret_cast<PFNGLGETVERTEXATTRIBPOINTERVPROC>(GetGLProcAddress("glGetVertexAttribPointerv"));
    getPointer(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a vertex buffer bound, the attribute pointer is a byte offset into it: 24 for the
    // channel plus two vertices of 28 bytes, so 80.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 24u + 2u * 28u);

    // A channel on the stream past the last is fed only with a default count.
    VertexChannelLayout external{};
    // Position reads stream 0, the only one passed. Channel 1 names stream 1, which the stream
    // count of 1 leaves out.
    external.channels[0] = ChannelInfo{0, 0, 0, 3};
    external.channels[1] = ChannelInfo{1, 0, 0, 3};
    device->SetVertexAttributes(0b11, device->GetVertexDeclaration(external), &stream, 0, 1, 0);
    // With a default count of 0 the second channel stays off, and leaving it off must not raise a
    // GL error.
    EXPECT_EQ(device->EnabledAttributeMask(), 0b1u);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // With a count it reads the default buffer of its kind, at that buffer's
    // element size and made large enough for the count.
    external.channels[1] = ChannelInfo{1, 0, 2, 4};
    device->SetVertexAttributes(0b11, device->GetVertexDeclaration(external), &stream, 0, 1, 40);
    EXPECT_EQ(device->EnabledAttributeMask(), 0b11u);
    // The stride is the default buffer's element size of 8, not the 28 of the stream passed in.
    EXPECT_EQ(Attribute(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE), 8);
    GfxBuffer* defaults = device->GetCachedDefaultVertexBuffer(1);
    ASSERT_NE(defaults, nullptr);
    // Forty elements of 8 bytes need at least 320 bytes; the buffer may be larger.
    EXPECT_GE(defaults->GetDesc().size, 40u * 8u);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteBuffer(buffer);
}

// Draws one green quad from a vertex and an index buffer, then checks the statistics, the
// in-flight marks of the buffers and the cost of repeating the draw.
TEST_F(GfxDeviceGLESDrawTest, IndexedQuadFromDeviceBuffersFillsTheTarget)
{
    UseProgram(kGfxDeviceGLESVertexColourProgram);
    // The program reads _glesVertex and _glesColor, channels 0 and 2, hence bits 0 and 2.
    ASSERT_EQ(output.channelMask, 0b101);
    using Vertex = GfxDeviceGLESColouredVertex;
    // Corner order is bottom left, top left, bottom right, top right. The six indices cut the quad
    // along the diagonal from top left to bottom right.
    const Vertex vertices[4] = {{-1, -1, 0, {0, 255, 0, 255}},
                                {-1, 1, 0, {0, 255, 0, 255}},
                                {1, -1, 0, {0, 255, 0, 255}},
                                {1, 1, 0, {0, 255, 0, 255}}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3}; // clockwise, the front face
    GfxBufferDesc vertexDesc{sizeof(vertices), kGfxBufferVertex, 0, 0};
    GfxBufferDesc indexDesc{sizeof(indices), kGfxBufferIndex, 0, 0};
    GfxBuffer* vertexBuffer = device->CreateBuffer(vertexDesc, vertices, 0);
    GfxBuffer* indexBuffer = device->CreateBuffer(indexDesc, indices, 0);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    VertexStream stream{vertexBuffer, sizeof(Vertex)};
    DrawRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    // Statistics build up across draws, so they are cleared here to make the counts below belong
    // to this test's draws alone.
    device->GetFrameStats().ResetFrameStats();
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), output.channelMask);
    // The first corner lies in one triangle and the opposite corner in the other. Pixel (31, 32)
    // has x + y = 63 and sits on the shared diagonal, where a gap between the triangles would
    // show.
    EXPECT_EQ(Pixel(0, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(63, 63), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(31, 32), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(device->GetFrameStats().GetCounters().drawCalls, 1);
    // Six indices of a triangle list make two primitives.
    EXPECT_EQ(device->GetFrameStats().GetCounters().primitives, 2);
    // The GPU read both buffers this frame.
    EXPECT_TRUE(static_cast<BufferGLES*>(vertexBuffer)->Data()->IsInFlight());
    EXPECT_TRUE(static_cast<BufferGLES*>(indexBuffer)->Data()->IsInFlight());

    // The same draw again reaches GL as the draw call alone.
    GfxDeviceGLESDrawCountEveryCall(device->Api());
    // The hooks go in after the first draw, so what that draw had to set up is not counted.
    g_GfxDeviceGLESDrawCalls = 0;
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), output.channelMask);
    // One call means that program, buffers and attributes were all recognised as already set; a
    // single redundant bind would make this 2. Looking up the declaration reaches GL no more than
    // that.
    EXPECT_EQ(g_GfxDeviceGLESDrawCalls, 1);

    // Without a declaration nothing is drawn or counted.
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, nullptr, output.channelMask);
    // Two counts both real draws since the reset; the refused third adds nothing.
    EXPECT_EQ(device->GetFrameStats().GetCounters().drawCalls, 2);
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
}

// Base vertex 0 draws with the plain entry points, which cost the driver less;
// any other base vertex with the base-vertex forms, and it still picks the
// vertices: the buffer holds a green quad and then a blue one.
TEST_F(GfxDeviceGLESDrawTest, OnlyANonZeroBaseVertexTakesTheBaseVertexEntryPoints)
{
    // Base-vertex draws are optional in ES, so both the capability and the entry point are checked
    // before the test relies on them.
    if (!GetGraphicsCaps().gles.hasBaseVertex || device->Api().glDrawElementsBaseVertex == nullptr)
        GTEST_SKIP() << "no base-vertex draws on this context";
    UseProgram(kGfxDeviceGLESVertexColourProgram);
    using Vertex = GfxDeviceGLESColouredVertex;
    const uint8_t green[4] = {0, 255, 0, 255};
    const uint8_t blue[4] = {0, 0, 255, 255};
    Vertex vertices[8];
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // Vertices 0 to 3 and 4 to 7 have the same corners and differ only in colour. With base vertex
    // 4, index 3 reads vertex 7, the blue top-right corner, so the colour on screen tells which
    // half was read.
    for (int v = 0; v < 8; ++v)
    {
        vertices[v] = Vertex{corners[v % 4][0], corners[v % 4][1], 0, {}};
        std::memcpy(vertices[v].rgba, v < 4 ? green : blue, 4);
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBufferDesc vertexDesc{sizeof(vertices), kGfxBufferVertex, 0, 0};
    GfxBufferDesc indexDesc{sizeof(indices), kGfxBufferIndex, 0, 0};
    GfxBuffer* vertexBuffer = device->CreateBuffer(vertexDesc, vertices, 0);
    GfxBuffer* indexBuffer = device->CreateBuffer(indexDesc, indices, 0);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    VertexStream stream{vertexBuffer, sizeof(Vertex)};

    using Plain = GfxDeviceGLESEntryCounter<&GLApi::glDrawElements>;
    using Based = GfxDeviceGLESEntryCounter<&GLApi::glDrawElementsBaseVertex>;
    using PlainInstanced = GfxDeviceGLESEntryCounter<&GLApi::glDrawElementsInstanced>;
    using BasedInstanced = GfxDeviceGLESEntryCounter<&GLApi::glDrawElementsInstancedBaseVertex>;
    // One combination of base vertex and instance count, with the calls and the colour it must
    // produce.
    struct Row
    {
        uint32_t baseVertex;
        uint32_t instances;
        std::array<int, 4> calls; // plain, base vertex, instanced, instanced base vertex
        std::array<uint8_t, 4> colour;
    };
    const Row rows[] = {
        {0, 1, {1, 0, 0, 0}, {0, 255, 0, 255}},
        {4, 1, {0, 1, 0, 0}, {0, 0, 255, 255}},
        {0, 3, {0, 0, 1, 0}, {0, 255, 0, 255}},
        {4, 3, {0, 0, 0, 1}, {0, 0, 255, 255}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "base vertex " << row.baseVertex << ", instances " << row.instances);
        // Cleared for each row, so a draw that fails shows black instead of the colour left by an
        // earlier row.
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        // From the second row on the hooks are already in the table, and installing them just sets
        // the counts back to 0.
        Plain::Install(device->Api());
        Based::Install(device->Api());
        PlainInstanced::Install(device->Api());
        BasedInstanced::Install(device->Api());
        DrawRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        range.baseVertex = row.baseVertex;
        // Three instances paint the same quad three times, so the colour matches the single draw
        // and only the entry point differs.
        range.instanceCount = row.instances;
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout),
                            output.channelMask);
        // All four counts are compared together, so a draw through the wrong entry point or an
        // extra draw fails as well.
        EXPECT_EQ((std::array<int, 4>{Plain::calls, Based::calls, PlainInstanced::calls, BasedInstanced::calls}),
                  row.calls);
        EXPECT_EQ(Pixel(31, 32), row.colour);
        EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
}

// A frame's dynamic chunks are cut from one area: a hundred chunks write one
// vertex buffer, each draws its own colour, the first still draws its own
// after the other 99 were written behind it, and the next frame writes the
// same buffer again.
TEST_F(GfxDeviceGLESDrawTest, DynamicChunksOfAFrameShareOneArea)
{
    UseProgram(kGfxDeviceGLESVertexColourProgram);
    using Vertex = GfxDeviceGLESColouredVertex;
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    // The area and buffer counts belong to the concrete class, not to the interface the device
    // returns. The buffer counts below only mean something when areas are in use, so that is
    // checked first.
    auto* vbo = dynamic_cast<GenericDynamicVBO*>(&GfxDevice::DynamicVBOInstance(*device));
    ASSERT_NE(vbo, nullptr);
    ASSERT_TRUE(vbo->UsesAreas());
    // Gives each chunk its own colour: chunk 0 is {0, 255, 7, 255} and chunk 99 is {198, 57, 7,
    // 255}. k must stay below 128, because 2 * k has to fit in a byte.
    auto colourOf = [](int k) {
        return std::array<uint8_t, 4>{static_cast<uint8_t>(2 * k), static_cast<uint8_t>(255 - 2 * k), 7, 255};
    };
    // Fills a chunk between GetChunk and ReleaseChunk, through the pointers in its handle. The
    // indices start at 0 for each chunk although its vertices lie behind those of earlier chunks,
    // so the draw has to apply the chunk's own position in the buffer.
    auto writeQuad = [&](int k, DynamicVBOChunkHandle& handle)
    {
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        const std::array<uint8_t, 4> colour = colourOf(k);
        auto* vertices = static_cast<Vertex*>(handle.vertexPointer);
        for (int v = 0; v < 4; ++v)
        {
            vertices[v] = Vertex{corners[v][0], corners[v][1], 0, {}};
            std::memcpy(vertices[v].rgba, colour.data(), 4);
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(handle.indexPointer, indices, sizeof(indices));
    };
    // The handles are kept because the first chunk is drawn a second time once all the others have
    // been written.
    std::vector<DynamicVBOChunkHandle> handles(100);
    for (int k = 0; k < 100; ++k)
    {
        // The order is get, write, release with the counts really used, then draw. The release
        // ends the writing, and the draw comes only after it.
        ASSERT_TRUE(vbo->GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, handles[k]));
        writeQuad(k, handles[k]);
        vbo->ReleaseChunk(handles[k], 4, 6);
        vbo->DrawChunk(handles[k], output.channelMask, output.channelMask, declaration, nullptr, 0);
        // Reads back after chunks 0, 33, 66 and 99.
        if (k % 33 == 0)
        {
            EXPECT_EQ(Pixel(31, 32), colourOf(k)) << "chunk " << k;
        }
    }
    EXPECT_EQ(Pixel(31, 32), colourOf(99));
    // The hundred chunks hold 6400 bytes of vertices and 1200 bytes of indices, and all of them
    // fit in a single buffer of each kind.
    EXPECT_EQ(vbo->VertexBufferCount(), 1u);
    EXPECT_EQ(vbo->IndexBufferCount(), 1u);
    vbo->DrawChunk(handles[0], output.channelMask, output.channelMask, declaration, nullptr, 0);
    EXPECT_EQ(Pixel(31, 32), colourOf(0)) << "the first chunk, drawn again at the frame's end";

    // The frame is closed in this order: present, advance the frame number, then release the
    // dynamic buffers with the new number. The handles taken before this point are not used again.
    device->PresentFrame();
    device->ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
    DynamicVBOChunkHandle next;
    ASSERT_TRUE(vbo->GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, next));
    writeQuad(50, next);
    vbo->ReleaseChunk(next, 4, 6);
    vbo->DrawChunk(next, output.channelMask, output.channelMask, declaration, nullptr, 0);
    EXPECT_EQ(Pixel(31, 32), colourOf(50));
    // Still one buffer after the frame change: the area was taken up again instead of a second one
    // being created beside it.
    EXPECT_EQ(vbo->VertexBufferCount(), 1u);

    // In the steady state a chunk's writes are one glBufferSubData of its
    // vertices and one of its indices, with no map and no binding (the areas
    // are still bound from the last chunk's draw), and a static mesh drawn
    // between chunks still draws from its own buffers, the chunks after it
    // from theirs.
    const Vertex staticVertices[4] = {{-1, -1, 0, {0, 0, 255, 255}},
                                      {-1, 1, 0, {0, 0, 255, 255}},
                                      {1, -1, 0, {0, 0, 255, 255}},
                                      {1, 1, 0, {0, 0, 255, 255}}};
    // The static quad is pure blue while each chunk colour has 7 in blue, so a draw from the wrong
    // buffers cannot pass for the right one.
    const uint16_t staticIndices[6] = {0, 1, 2, 2, 1, 3};
    GfxBufferDesc vertexDesc{sizeof(staticVertices), kGfxBufferVertex, 0, 0};
    GfxBufferDesc indexDesc{sizeof(staticIndices), kGfxBufferIndex, 0, 0};
    GfxBuffer* staticVertexBuffer = device->CreateBuffer(vertexDesc, staticVertices, 0);
    GfxBuffer* staticIndexBuffer = device->CreateBuffer(indexDesc, staticIndices, 0);
    VertexStream staticStream{staticVertexBuffer, sizeof(Vertex)};
    DrawRange staticRange;
    staticRange.topology = kPrimitiveTriangles;
    staticRange.indexCount = 6;
    staticRange.vertexCount = 4;
    using BindCounter = GfxDeviceGLESEntryCounter<&GLApi::glBindBuffer>;
    using UploadCounter = GfxDeviceGLESEntryCounter<&GLApi::glBufferSubData>;
    using MapCounter = GfxDeviceGLESEntryCounter<&GLApi::glMapBufferRange>;
    // Installed only now, after a chunk has been drawn, so the first-time setup stays out of the
    // counts.
    BindCounter::Install(device->Api());
    UploadCounter::Install(device->Api());
    MapCounter::Install(device->Api());
    constexpr int kCountedChunks = 10;
    for (int k = 0; k < kCountedChunks; ++k)
    {
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo->GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, handle));
        writeQuad(k, handle);
        vbo->ReleaseChunk(handle, 4, 6);
        vbo->DrawChunk(handle, output.channelMask, output.channelMask, declaration, nullptr, 0);
    }
    // The read-back comes before the counts are checked, so it falls under them too and must not
    // bind a buffer either.
    EXPECT_EQ(Pixel(31, 32), colourOf(kCountedChunks - 1));
    EXPECT_EQ(BindCounter::calls, 0);
    // Ten chunks with one vertex and one index upload each make 20 calls.
    EXPECT_EQ(UploadCounter::calls, 2 * kCountedChunks);
    EXPECT_EQ(MapCounter::calls, 0);
    for (int k = 0; k < 3; ++k)
    {
        // The mesh uses the same declaration and mask as the chunks, so only the buffers change
        // between the two draws. The device has to notice that and point the attributes at the
        // other buffer each time.
        device->DrawBuffers(staticIndexBuffer, &staticStream, 1, &staticRange, 1, declaration, output.channelMask);
        EXPECT_EQ(Pixel(31, 32), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the static mesh after chunk " << k;
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo->GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, handle));
        writeQuad(20 + k, handle);
        vbo->ReleaseChunk(handle, 4, 6);
        vbo->DrawChunk(handle, output.channelMask, output.channelMask, declaration, nullptr, 0);
        EXPECT_EQ(Pixel(31, 32), colourOf(20 + k)) << "the chunk after the static mesh, " << k;
    }
    // Chunks too large for a 32-bit offset are refused, their vertices alone
    // (2^31 bytes) or their indices after the vertex space was cut, and leave
    // the area usable: the next chunk is cut and drawn as before.
    const uint32_t refused[][3] = {{0x10000u, 0x8000u, 6u}, {sizeof(Vertex), 4u, 0xFFFFFFFFu}};
    for (const auto& counts : refused)
    {
        DynamicVBOChunkHandle handle;
        EXPECT_FALSE(vbo->GetChunk(counts[0], counts[1], counts[2], kPrimitiveTriangles, handle));
        // A refused request leaves null pointers in the handle; it must be neither written through
        // nor released nor drawn.
        EXPECT_EQ(handle.vertexPointer, nullptr);
        EXPECT_EQ(handle.indexPointer, nullptr);
        DynamicVBOChunkHandle after;
        ASSERT_TRUE(vbo->GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, after));
        writeQuad(40, after);
        vbo->ReleaseChunk(after, 4, 6);
        vbo->DrawChunk(after, output.channelMask, output.channelMask, declaration, nullptr, 0);
        EXPECT_EQ(Pixel(31, 32), colourOf(40)) << "the chunk after a refused one";
    }
    // The refused requests did not make the area grow or add a second buffer.
    EXPECT_EQ(vbo->VertexBufferCount(), 1u);
    device->PresentFrame();
    device->ReleaseDynamicBuffers(DynamicVBO::AdvanceMainThreadFrame());
    // Drawn straight after the frame change, with no chunk in between, so the mesh must not depend
    // on bindings left by the dynamic buffers.
    device->DrawBuffers(staticIndexBuffer, &staticStream, 1, &staticRange, 1, declaration, output.channelMask);
    EXPECT_EQ(Pixel(31, 32), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the static mesh in the next frame";
    device->DeleteBuffer(staticVertexBuffer);
    device->DeleteBuffer(staticIndexBuffer);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Runs the usual indexed quad on a desktop core context with GLSL 1.50 sources, from program
// creation to read-back.
TEST_F(GfxDeviceGLESDrawTest, DesktopCoreDeviceDrawsADesktopGlslProgram)
{
    ASSERT_NO_FATAL_FAILURE(UseDesktopCoreDevice());
    ASSERT_EQ(device->Level(), kGLApiLevelCore45);
    // Blue on purpose: the program draws red, so neither the clear nor a missing draw can be
    // mistaken for it.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    // Desktop GLSL: no precision statement is added.
    UseProgram(R"(
#ifdef VERTEX
#version 150
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
)" + std::string(kGfxDeviceGLESDesktopColourFragment));
    const float vertices[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* vertexBuffer =
        device->CreateBuffer(GfxBufferDesc{sizeof(vertices), kGfxBufferVertex, 0, 0}, vertices, 0);
    GfxBuffer* indexBuffer = device->CreateBuffer(GfxBufferDesc{sizeof(indices), kGfxBufferIndex, 0, 0}, indices, 0);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    // Position only, three floats and so 12 bytes per vertex; the colour comes from the _Color
    // uniform.
    VertexStream stream{vertexBuffer, 12};
    DrawRange range;
    range.topology = kPrimitiveTriangles;
    range.indexCount = 6;
    range.vertexCount = 4;
    device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), output.channelMask);
    EXPECT_EQ(Pixel(0, 0), kGfxDeviceGLESDrawRed);
    EXPECT_EQ(Pixel(40, 17), kGfxDeviceGLESDrawRed);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
}

// Covers two things that depend on the primitive type: a point size written by the program, and
// the check of the draw's topology against the input of a geometry stage.
TEST_F(GfxDeviceGLESDrawTest, DesktopPointsTakeTheProgramsSizeAndGeometryStagesCheckTheirPrimitive)
{
    ASSERT_NO_FATAL_FAILURE(UseDesktopCoreDevice());
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The first four vertices are the corners for the strip; the fifth, at index 4, is the centre
    // for the point.
    const float vertices[] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, 0, 0, 0};
    GfxBuffer* vertexBuffer =
        device->CreateBuffer(GfxBufferDesc{sizeof(vertices), kGfxBufferVertex, 0, 0}, vertices, 0);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexStream stream{vertexBuffer, 12};
    DrawRange point;
    point.topology = kPrimitivePoints;
    point.firstVertex = 4;
    point.vertexCount = 1;
    DrawRange strip;
    strip.topology = kPrimitiveTriangleStrip;
    strip.vertexCount = 4;

    // Desktop GL ignores gl_PointSize unless program point size is enabled, so the device has to
    // switch that on for this draw.
    UseProgram(R"(
#ifdef VERTEX
#version 150
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; gl_PointSize = 9.0; }
#endif
)" + std::string(kGfxDeviceGLESDesktopColourFragment));
    // A null index buffer makes this a plain array draw, starting at the range's firstVertex.
    device->DrawBuffers(nullptr, &stream, 1, &point, 1, device->GetVertexDeclaration(layout), output.channelMask);
    // The centre falls at (32, 32) in window coordinates, so the point spans 27.5 to 36.5. Pixel
    // 35, with its centre at 35.5, is inside, while a point of size 1 would miss it.
    EXPECT_EQ(Pixel(35, 35), kGfxDeviceGLESDrawRed) << "a 9-pixel point around the centre";
    EXPECT_FALSE(device->Api().IsCapEnabled(GLApi::kCapProgramPointSize)) << "only around the draw";

    // The geometry stage passes each triangle through unchanged, so a correct draw looks the same
    // as one without it.
    UseProgram(R"(
#ifdef VERTEX
#version 150
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef GEOMETRY
#version 150
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }
#endif
)" + std::string(kGfxDeviceGLESDesktopColourFragment));
    const char* mismatch =
        "The given primitive topology does not match with the topology expected by the geometry shader";
    // Capturing starts here, so the log holds only what these two draws report.
    ScopedLogCapture log;
    device->DrawBuffers(nullptr, &stream, 1, &strip, 1, device->GetVertexDeclaration(layout), output.channelMask);
    EXPECT_FALSE(log.Contains(mismatch)) << "a strip of triangles feeds a triangle input";
    // This pixel near the top-left corner was far outside the point drawn before, so its red comes
    // from the strip.
    EXPECT_EQ(Pixel(2, 60), kGfxDeviceGLESDrawRed);
    device->DrawBuffers(nullptr, &stream, 1, &point, 1, device->GetVertexDeclaration(layout), output.channelMask);
    // A point cannot feed a stage that declares triangles as input, so the device logs the
    // mismatch for this draw.
    EXPECT_TRUE(log.Contains(mismatch));
    device->Api().glGetError(); // GL refuses that draw
    device->DeleteBuffer(vertexBuffer);
}

TEST_F(GfxDeviceGLESDrawTest, ThousandVertexImmediateStripLeavesNoGap)
{
    UseProgram(R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)");
    // A zig-zag from left to right over the whole target, split into chunks
    // by the immediate mode; the strip goes on across each split.
    constexpr int kVertices = 1000;
    // A strip cut into chunks has to carry its last vertices over into the next chunk, since each
    // new triangle is built on the two vertices before it.
    device->ImmediateBegin(kPrimitiveTriangleStrip, 1);
    for (int i = 0; i < kVertices; ++i)
    {
        // The integer division gives both vertices of a pair the same x: i = 0 and 1 give -1, i =
        // 2 and 3 about -0.996, i = 998 and 999 exactly 1. Dividing by kVertices - 2 is what puts
        // the last pair on the right edge.
        const float x = -1.0f + 2.0f * static_cast<float>(i / 2 * 2) / static_cast<float>(kVertices - 2);
        device->ImmediateVertex(x, (i & 1) != 0 ? 1.0f : -1.0f, 0.0f); // clockwise first triangle
    }
    device->ImmediateEnd();
    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, pixels.data()));
    // Counts the pixels that are not red and checks the total once, so a broken strip gives one
    // failure instead of thousands.
    int uncovered = 0;
    for (size_t p = 0; p < pixels.size(); p += 4)
        if (std::array<uint8_t, 4>{pixels[p], pixels[p + 1], pixels[p + 2], pixels[p + 3]} != kGfxDeviceGLESDrawRed)
            ++uncovered;
    EXPECT_EQ(uncovered, 0);
}

// Draws half of a four-sample surface, resolves it into the plain target and checks each pixel by
// its distance from the diagonal edge.
TEST_F(GfxDeviceGLESDrawTest, ResolvedMultisampleEdgesLieBetweenTheColours)
{
    UseProgram(R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)");
    RenderSurfaceBase* msaa = device->CreateRenderColorSurface(0, 64, 64, 4, 1, 2, 0, 0);
    // The in-between values on the edge exist only with several samples per pixel, so the surface
    // must really have the four asked for.
    ASSERT_EQ(msaa->samples, 4);
    RenderTargetSetup setup;
    setup.color[0] = msaa;
    setup.colorCount = 1;
    // The clear works on the current target, so the multisampled surface has to be made current
    // first; the clear done in SetUp reached only the plain one.
    device->ApplyRenderTargets(setup);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // The lower-left half: the diagonal edge runs through the pixel centres
    // with x + y = 63.
    device->ImmediateBegin(kPrimitiveTriangles, 1);
    // Bottom left, top left, bottom right: clockwise, like the first triangle of the quads.
    device->ImmediateVertex(-1.0f, -1.0f, 0.0f);
    device->ImmediateVertex(-1.0f, 1.0f, 0.0f);
    device->ImmediateVertex(1.0f, -1.0f, 0.0f);
    device->ImmediateEnd();
    // The resolve averages the samples into the plain target, which must then be made current,
    // because ReadPixels reads the current target.
    device->ResolveColorSurface(msaa, gles.Color());
    setup.color[0] = gles.Color();
    device->ApplyRenderTargets(setup);

    std::vector<uint8_t> pixels(64 * 64 * 4);
    ASSERT_TRUE(device->ReadPixels(0, 0, 64, 64, pixels.data()));
    // Rows are tightly packed with four bytes per pixel: (3, 2) starts at byte (2 * 64 + 3) * 4 =
    // 524.
    auto at = [&](int x, int y) { return &pixels[static_cast<size_t>((y * 64 + x) * 4)]; };
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint8_t* p = at(x, y);
            // Red and black agree in green, blue and alpha, so any blend of the two must keep 0, 0
            // and 255 there.
            EXPECT_EQ(p[1], 0);
            EXPECT_EQ(p[2], 0);
            EXPECT_EQ(p[3], 255);
            // In window coordinates the edge is x + y = 64, and a pixel with sum s spans s to s +
            // 2. Up to 61 it lies wholly inside, from 65 wholly outside. Sums 62 and 64 touch the
            // edge with one corner, so their red value is left unchecked.
            if (x + y <= 61)
                EXPECT_EQ(p[0], 255) << x << ", " << y;
            else if (x + y >= 65)
                EXPECT_EQ(p[0], 0) << x << ", " << y;
            else if (x + y == 63)
            {
                // The edge cuts these pixels through the middle, so some samples are red and some
                // black. With two of four covered the average is about 128; without multisampling
                // it could only be 0 or 255.
                EXPECT_GT(p[0], 0) << x << ", " << y;
                EXPECT_LT(p[0], 255) << x << ", " << y;
            }
        }
    // The surface is no longer the current target at this point, so it can go.
    DestroyTestSurfaces(*device, {msaa});
}

TEST_F(GfxDeviceGLESDrawTest, UniformBlockValuesReachTheDraw)
{
    UseProgram(R"(
#ifdef VERTEX
#version 300 es
void main()
{
    // Clockwise, the engine's front face.
    vec2 corner = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
layout(std140) uniform VeltoTestProps { vec4 _Tint; };
out vec4 fragColor;
void main() { fragColor = _Tint; }
#endif
)",
               {0.0f, 0.0f, 1.0f, 1.0f});
    // The program must reflect exactly one block, and the device must hold one constant buffer for
    // it, before index 0 below refers to the right one.
    ASSERT_EQ(parameters.ConstantBuffers().size(), 1u);
    GLConstantBuffers& constants = device->ConstantBuffers();
    ASSERT_EQ(constants.Count(), 1u);
    // Four vertices, one instance and no vertex buffer. The shader makes the corners from
    // gl_VertexID: 2 gives (1, 0) and so (1, -1), the bottom right.
    device->DrawNullGeometry(kPrimitiveTriangleStrip, 4, 1);
    EXPECT_EQ(Pixel(10, 50), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // The draw itself uploaded the pending block values and marked the buffer as in use by the
    // GPU.
    EXPECT_FALSE(constants.IsDirty(0));
    EXPECT_TRUE(constants.Buffer(0)->IsInFlight());
}

// Works on a GLConstantBuffers of its own, so indices and dirty marks are not mixed with those the
// device keeps for its programs.
TEST_F(GfxDeviceGLESDrawTest, ConstantBuffersUploadOnlyChangedBytes)
{
    GLConstantBuffers constants(device->Api());
    // A buffer is identified by its name and its size together; 7 stands for the name and 32 is
    // the size in bytes.
    const int32_t first = constants.FindOrCreate(7, 32, nullptr);
    EXPECT_EQ(constants.FindOrCreate(7, 48, nullptr), first + 1); // same name, other size
    EXPECT_EQ(constants.Find(7, 32), first);
    // Uploads the initial contents, so a dirty mark seen later can only come from a write.
    constants.Commit();
    EXPECT_FALSE(constants.IsDirty(first));

    const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Bytes 16 to 31 just fit in the 32-byte block.
    constants.Write(first, 16, values, sizeof(values));
    EXPECT_TRUE(constants.IsDirty(first));
    constants.Commit();
    constants.Write(first, 16, values, sizeof(values));
    // The write is compared with the bytes already held; equal contents do not mark the buffer,
    // which spares the upload.
    EXPECT_FALSE(constants.IsDirty(first));
    // Outside the block: refused, nothing changes.
    constants.Write(first, 24, values, sizeof(values));
    // Index 5 was never created, and the write just before it ends at 24 + 16 = 40, past the 32
    // bytes of the block. Neither may touch the buffer or its mark.
    constants.Write(5, 0, values, sizeof(values));
    EXPECT_FALSE(constants.IsDirty(first));

    // Bound at its slot on commit; after a reset of the slots, uploaded but not bound.
    GLApi& api = device->Api();
    // Ties the buffer with this name and size to slot 3 and returns its index. The buffer is clean
    // at this point, so the commit has to bind it although there is nothing to upload.
    EXPECT_EQ(constants.SetBindSlot(7, 3, 32), first);
    constants.Commit();
    GLint bound = -1;
    api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), constants.Buffer(first)->Name());
    constants.ResetBindSlots();
    // Goes to the second buffer, the one of 48 bytes, which has had no slot at all.
    constants.Write(first + 1, 0, values, sizeof(values));
    constants.Commit();
    EXPECT_FALSE(constants.IsDirty(first + 1));
    api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 4, &bound);
    // GL reports 0 when no buffer is bound at an indexed slot.
    EXPECT_EQ(bound, 0);
}

namespace
{
// Globals, because the entry-point table takes plain function pointers and cannot hold a capturing
// lambda. The -1 shows that no upload has been seen yet.
GLsizeiptr g_LastConstantUploadSize = -1;
void (*g_RealBufferSubData)(GLenum, GLintptr, GLsizeiptr, const void*) = nullptr;
// Notes the size and passes the upload on, so the buffer still gets its bytes. GL_APIENTRY has to
// stay: the calling convention must match that of the entry it replaces.
void GL_APIENTRY RecordConstantUploadSize(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    g_LastConstantUploadSize = size;
    g_RealBufferSubData(target, offset, size, data);
}
} // namespace

TEST_F(GfxDeviceGLESDrawTest, ConstantBufferInALargerPooledBufferUploadsOnlyTheBlock)
{
    // A free 96-byte constant buffer in the pool serves an 80-byte block (the
    // pool hands out up to half again the size asked for). The upload must
    // read the 80-byte shadow only; the sanitizer build sees any over-read.
    DataBufferPool::Get().Release(DataBufferPool::Get().Acquire(96, kGLBufferConstant, false));
    GLConstantBuffers constants(device->Api());
    // Bytes 1 to 80, none of them zero, so a byte that was never uploaded differs from its
    // expected value.
    std::vector<uint8_t> block(80);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i + 1);
    const int32_t index = constants.FindOrCreate(11, 80, block.data());
    // Makes sure the pooled 96-byte buffer was really taken. With a buffer of exactly 80 bytes the
    // check of the upload size would prove nothing.
    ASSERT_EQ(constants.Buffer(index)->Capacity(), 96u);

    GLApi& api = device->Api();
    // The hook is in place just for this one commit and is removed straight afterwards, so the
    // recorded size belongs to this upload.
    g_RealBufferSubData = api.glBufferSubData;
    api.glBufferSubData = &RecordConstantUploadSize;
    constants.Commit();
    api.glBufferSubData = g_RealBufferSubData;
    EXPECT_EQ(g_LastConstantUploadSize, 80);
    // Once more through the in-flight path, which takes a fresh buffer.
    constants.Buffer(index)->MarkUsed();
    // The first byte was 1, so the write really changes the block. The vector also serves as the
    // expected contents at the end.
    block[0] = 200;
    // Only four bytes are written, but a fresh buffer holds none of the other 76. The commit has
    // to upload the whole block, or the comparison below fails.
    constants.Write(index, 0, block.data(), 4);
    constants.Commit();

    std::vector<uint8_t> uploaded(80, 0);
    // The name is asked for again, since the commit may have put another buffer in its place.
    // Binding to the copy-read target leaves the uniform bindings alone.
    api.glBindBuffer(GL_COPY_READ_BUFFER, constants.Buffer(index)->Name());
    // ES 3 has no glGetBufferSubData, so the contents are read back through a mapping.
    const void* mapped = api.glMapBufferRange(GL_COPY_READ_BUFFER, 0, 80, GL_MAP_READ_BIT);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(uploaded.data(), mapped, 80);
    api.glUnmapBuffer(GL_COPY_READ_BUFFER);
    api.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    EXPECT_EQ(uploaded, block);
}

// Binds programs through the array of stage slots, where the vertex slot decides which GLSL
// program is current.
TEST_F(GfxDeviceGLESDrawTest, ProgramSlotsBindTheVertexStagesProgramAndRefuseTheMainThreadForm)
{
    UseProgram(R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)");
    GlslGpuProgramGLES* glsl = program.get();
    // UseProgram has already bound the program with a red _Color. Unbinding it first means that
    // what follows can only come from the slots.
    device->SetGlslProgram(nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(device->CurrentGlslProgram(), nullptr);

    // _Color green through the record; a stream that claims more than its
    // parameter set can describe is cut to the set's size.
    std::vector<uint8_t> stream(parameters.ValueStreamSize() + 64, 0);
    // _Color is the program's only value and so has index 0. The parts lie at bytes 0, 4, 20 and
    // 24, and the stream proper ends at 32.
    const int32_t header = static_cast<int32_t>(1u << 16);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const int32_t end = 0xFFFF;
    std::memcpy(stream.data(), &header, 4);
    std::memcpy(stream.data() + 4, green, 16);
    std::memcpy(stream.data() + 20, &end, 4);
    const int32_t tail[] = {0, -1};
    std::memcpy(stream.data() + 24, tail, 8);
    // The record only points at the stream and the parameters, so both have to outlive the calls
    // that use it. Its size is 64 bytes more than the parameters account for.
    GpuProgramParameterRecord record{&parameters, stream.data(), stream.size()};
    GpuProgram* programs[6] = {};
    const void* records[6] = {};
    // Both stages are one linked GLSL program, so the same pointer goes into both slots, and the
    // vertex slot alone carries the parameter record.
    programs[kShaderStageVertex] = glsl;
    records[kShaderStageVertex] = &record;
    programs[kShaderStageFragment] = glsl;
    device->SetShadersThreadable(programs, records);
    EXPECT_EQ(device->CurrentGlslProgram(), glsl);
    device->DrawNullGeometry(kPrimitiveTriangleStrip, 4, 1);
    // Green proves that the record's value was applied, as UseProgram had set red.
    EXPECT_EQ(Pixel(10, 50), (std::array<uint8_t, 4>{0, 255, 0, 255}));

    // A sheet set afterwards reaches the bound program.
    ShaderPropertySheet sheet;
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    sheet.SetVector(FastPropertyName("_Color"), blue, 0);
    // Applied without binding the program again; the next draw has to pick up the new colour by
    // itself.
    device->SetShaderPropertiesCopied(sheet);
    device->DrawNullGeometry(kPrimitiveTriangleStrip, 4, 1);
    EXPECT_EQ(Pixel(10, 50), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // The main-thread form is a misuse on this device and changes nothing.
    {
        ScopedLogCapture capture;
        device->SetShadersMainThread(programs, nullptr, nullptr, &sheet);
        // Exactly one error, and the current program is still in place afterwards.
        ASSERT_EQ(capture.Errors().size(), 1u);
        EXPECT_NE(capture.Errors()[0].find(
                      "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"),
                  std::string::npos);
    }
    EXPECT_EQ(device->CurrentGlslProgram(), glsl);

    // A vertex stage without a GLSL program clears the current one.
    GpuProgram other;
    // The fragment slot still holds the GLSL program, yet the current one is cleared, because the
    // vertex slot alone decides.
    programs[kShaderStageVertex] = &other;
    device->SetShadersThreadable(programs, records);
    EXPECT_EQ(device->CurrentGlslProgram(), nullptr);
    device->SetShaderPropertiesCopied(sheet); // no program: nothing to do
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Recreating the device's GL objects leaves a device that draws: a new dynamic
// buffer, the render target's framebuffer made again, the pool emptied.
TEST_F(GfxDeviceGLESDrawTest, DrawsIntoTheRenderTargetAfterResourcesAreRecreated)
{
    const std::string text = kGfxDeviceGLESVertexColourProgram;
    using Vertex = GfxDeviceGLESColouredVertex;
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    // Asks for the declaration and the dynamic buffer anew at each call, so after the resources
    // are recreated it works with what the device has then and not with older pointers. An ASSERT
    // in here leaves just the lambda.
    auto drawQuad = [&](std::array<uint8_t, 4> colour)
    {
        VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
        DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(sizeof(Vertex), 4, 6, kPrimitiveTriangles, handle));
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        auto* vertices = static_cast<Vertex*>(handle.vertexPointer);
        for (int v = 0; v < 4; ++v)
        {
            vertices[v] = Vertex{corners[v][0], corners[v][1], 0, {}};
            std::memcpy(vertices[v].rgba, colour.data(), 4);
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(handle.indexPointer, indices, sizeof(indices));
        vbo.ReleaseChunk(handle, 4, 6);
        vbo.DrawChunk(handle, output.channelMask, output.channelMask, declaration, nullptr, 0);
    };
    UseProgram(text);
    drawQuad({10, 200, 30, 255});
    EXPECT_EQ(Pixel(20, 40), (std::array<uint8_t, 4>{10, 200, 30, 255}));
    // This pointer is used again after the recreation, so the context object itself has to survive
    // it.
    ContextGLES* context = device->Contexts().Current();
    ASSERT_NE(context, nullptr);
    ASSERT_FALSE(context->Framebuffers().empty());
    // A back buffer on surfaces the shell lends is drawn through a framebuffer
    // of the cache that it keeps naming.
    RenderSurfaceBase* shellColor = device->CreateRenderColorSurface(0, 16, 16, 1, 1, 2, 0, 0);
    device->StoreBackBufferSurfaces(shellColor, nullptr);
    // One framebuffer for the test's render target and one for the back buffer.
    ASSERT_EQ(context->Framebuffers().size(), 2u);
    // The frame is presented and ended first, so the resources are recreated between frames and
    // not in the middle of one.
    device->PresentFrame();
    device->EndFrame();

    ScopedLogCapture log;
    device->RecreateResources();
    EXPECT_EQ(context->Framebuffers().size(), 1u) << "only the back buffer's framebuffer stays";
    EXPECT_EQ(DataBufferPool::Get().PendingCount(), 0u);
    EXPECT_NE(device->Contexts().Current(), nullptr) << "the context is entered again";
    EXPECT_EQ(log.Count("Cannot reload shaders on this platform"), 1u);

    device->BeginFrame();
    // No render target has been applied since the recreation, so this clear and the read after it
    // work on the back buffer.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    EXPECT_EQ(Pixel(3, 3), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "the back buffer still draws";
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    RenderTargetSetup setup;
    setup.color[0] = gles.Color();
    setup.colorCount = 1;
    // The framebuffer of this target was dropped, so applying the target has to build a new one.
    // The program is created anew as well before it is used.
    device->ApplyRenderTargets(setup);
    UseProgram(text);
    drawQuad({240, 20, 100, 255});
    // Differs from the first quad's colour, so pixels left in the surface from before cannot pass.
    EXPECT_EQ(Pixel(20, 40), (std::array<uint8_t, 4>{240, 20, 100, 255}));
    EXPECT_EQ(Pixel(63, 0), (std::array<uint8_t, 4>{240, 20, 100, 255}));
    // Back to two: the back buffer's framebuffer, which stayed, and the one made again for the
    // render target.
    EXPECT_EQ(context->Framebuffers().size(), 2u);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    DestroyTestSurfaces(*device, {shellColor});
}

namespace
{
// The indirect draws read their counts from a compute buffer: an ES 3.1 device.
class GfxDeviceGLESIndirectDrawTest : public GfxDeviceGLESDrawTest
{
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp, which creates the device and so fixes the API level.
        gles.SetShellApi(5);
        GfxDeviceGLESDrawTest::SetUp();
    }
};

// Each vertex at a corner of the target from its index, in one colour.
constexpr const char* kGfxDeviceGLESCornerProgram = R"(
#ifdef VERTEX
#version 300 es
void main()
{
    vec2 corner = vec2(float(gl_VertexID >> 1), float(gl_VertexID & 1)) * 2.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }
#endif
)";
} // namespace

// The first part draws with vertex buffers for several buffer and offset combinations; the second
// draws without vertex buffers, making the corners in the shader.
TEST_F(GfxDeviceGLESIndirectDrawTest, DrawsTakeTheirCountsFromAComputeBuffer)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDrawIndirect);
    ASSERT_TRUE(GetGraphicsCaps().computeShadersSupported);
    UseProgram(kGfxDeviceGLESVertexColourProgram);
    using Vertex = GfxDeviceGLESColouredVertex;
    const Vertex vertices[4] = {{-1, -1, 0, {0, 255, 0, 255}},
                                {-1, 1, 0, {0, 255, 0, 255}},
                                {1, -1, 0, {0, 255, 0, 255}},
                                {1, 1, 0, {0, 255, 0, 255}}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    GfxBuffer* vertexBuffer = device->CreateBuffer({sizeof(vertices), kGfxBufferVertex, 0, 0}, vertices, 0);
    GfxBuffer* indexBuffer = device->CreateBuffer({sizeof(indices), kGfxBufferIndex, 0, 0}, indices, 0);
    VertexChannelLayout layout{};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[2] = ChannelInfo{0, 12, 2, 4};
    VertexStream stream{vertexBuffer, sizeof(Vertex)};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    // {index count, instances, first index, base vertex, base instance}, twice:
    // the whole quad, then no index at all.
    const uint32_t arguments[10] = {6, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    // Buffer 5 has 10 elements of 4 bytes, 40 bytes in all, which is room for two sets of five
    // arguments.
    device->CreateComputeBuffer(5, 10, 4, 0);
    device->SetComputeBufferData(5, arguments, sizeof(arguments), 0);
    const std::array<uint8_t, 4> green{0, 255, 0, 255};
    const std::array<uint8_t, 4> black{0, 0, 0, 255};
    struct Row
    {
        const char* what;
        int32_t bufferID;
        // In bytes. One set takes 20, so 0 and 20 are the starts of the two sets, 2 is not a
        // multiple of 4, and 24 + 20 = 44 runs past the 40 bytes.
        uint32_t offset;
        bool fills;
    };
    const Row rows[] = {
        {"the counts at the start draw the quad", 5, 0, true},
        {"an index count of 0 read from the buffer draws nothing", 5, 20, false},
        {"an unknown buffer draws nothing", 9, 0, false},
        {"a misaligned offset draws nothing", 5, 2, false},
        {"arguments past the buffer's end draw nothing", 5, 24, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Black is also what the rows that draw nothing expect, so the target has to be reset
        // after the row that fills it.
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        device->DrawBuffersIndirect(indexBuffer, &stream, 1, kPrimitiveTriangles, row.bufferID, row.offset, declaration,
                                    output.channelMask);
        EXPECT_EQ(Pixel(31, 32), row.fills ? green : black);
        EXPECT_EQ(Pixel(63, 0), row.fills ? green : black);
        // The refused draws must not leave a GL error either, so the device has to turn them down
        // before they reach GL.
        EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Without vertex buffers: {vertex count, instances, first vertex, base
    // instance} for a strip, and the quad's indices read from the same counts
    // as above.
    UseProgram(kGfxDeviceGLESCornerProgram);
    const uint32_t strip[4] = {4, 1, 0, 0};
    // Buffer 6 holds a single set of four arguments, 16 bytes.
    device->CreateComputeBuffer(6, 4, 4, 0);
    device->SetComputeBufferData(6, strip, sizeof(strip), 0);
    const std::array<uint8_t, 4> blue{0, 0, 255, 255};
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    device->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, 6, 0);
    EXPECT_EQ(Pixel(10, 50), blue);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Here gl_VertexID is the value read from the index buffer, 0 to 3, so the shader builds the
    // same corners with no vertex stream bound.
    device->DrawProceduralIndexedIndirect(indexBuffer, kPrimitiveTriangles, 5, 0);
    EXPECT_EQ(Pixel(50, 10), blue);
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Offset 4 is aligned, but 4 + 16 = 20 goes beyond the 16 bytes of buffer 6, so the target has
    // to stay black.
    device->DrawNullGeometryIndirect(kPrimitiveTriangleStrip, 6, 4); // past the end
    EXPECT_EQ(Pixel(10, 50), black);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    device->DestroyComputeBuffer(5);
    device->DestroyComputeBuffer(6);
    device->DeleteBuffer(vertexBuffer);
    device->DeleteBuffer(indexBuffer);
}
