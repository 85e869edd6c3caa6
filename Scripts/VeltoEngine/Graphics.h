#pragma once
// VeltoEngine.Graphics: the image-effect blit, drawing a texture into a render
// texture (null: the screen) through a material, and the largest instance
// count of one instanced draw, read from the engine once by the class
// constructor. VeltoEngine.Gizmos: the debug drawing the game's scripts do in
// their gizmo methods; the player draws none of it (its natives do nothing),
// so the calls cost only their copies.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Material;
class RenderTexture;
class Texture;

class Graphics : public System::Object
{
public:
    struct StaticFields
    {
        int32_t kMaxDrawMeshInstanceCount;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static int32_t MaxDrawMeshInstanceCount() { return Statics<Graphics>().kMaxDrawMeshInstanceCount; }

    // The source arrives as the material's "_MainTex"; pass -1 draws every
    // pass. A null material raises ArgumentException "material is null".
    static void Blit(Ref<Texture> source, Ref<RenderTexture> destination, Ref<Material> material, int32_t pass);
    static void Blit(Ref<Texture> source, Ref<RenderTexture> destination, Ref<Material> material)
    {
        Blit(source, destination, material, -1);
    }

    static void DescribeClass(ambrel::ClassBuilder<Graphics>& c);
};

class Gizmos : public System::Object
{
public:
    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawWireSphere(Vector3 center, float radius);
    static void DrawSphere(Vector3 center, float radius);
    static void DrawWireCube(Vector3 center, Vector3 size);
    // The icon scales with the distance.
    static void DrawIcon(Vector3 center, Ref<System::String> name);
    static void set_color(Color value);

    static void DescribeClass(ambrel::ClassBuilder<Gizmos>& c);
};

void DescribeGraphicsClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
