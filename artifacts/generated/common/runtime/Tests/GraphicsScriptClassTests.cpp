// The script blit and gizmo classes over the engine's natives: each binds
// its natives by their exact names.
#include "Scripts/VeltoEngine/Graphics.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
TEST(GraphicsScriptClassTest, BlitsAndGizmosReachTheirNatives)
{
    EnsureIcallWorld();
    EXPECT_EQ(VeltoEngine::Graphics::MaxDrawMeshInstanceCount(), 1023);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([] { VeltoEngine::Graphics::Blit(nullptr, nullptr, nullptr); }),
              "material is null");
    // The player draws no gizmos; each call only has to find its native.
    const VeltoEngine::Vector3 point(1.0f, 2.0f, 3.0f);
    VeltoEngine::Gizmos::set_color(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    VeltoEngine::Gizmos::DrawLine(point, point);
    VeltoEngine::Gizmos::DrawWireSphere(point, 2.0f);
    VeltoEngine::Gizmos::DrawSphere(point, 2.0f);
    VeltoEngine::Gizmos::DrawWireCube(point, point);
    VeltoEngine::Gizmos::DrawIcon(point, System::String::New("spawn.png"));
}
} // namespace
