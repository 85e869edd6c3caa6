#pragma once
// The menus' test world, on top of the effects' one (frames of a chosen
// length, a 1000 x 500 screen, a fresh preference file). Physics, camera,
// renderer and pointer natives are recording doubles:
// - the GUI camera (any component stands in) casts rays from (x, y, -100)
//   along +z through a screen point (x, y);
// - a collider hits when its rectangle in the x-y plane holds the ray's
//   origin; the scene query returns the nearest collider (smallest depth)
//   whose layer is in the mask;
// - a renderer's material is a plain script object whose main colour the
//   fake colour natives keep per material.
// Tests call the components' messages (Start, Update) themselves.
#include <map>
#include <string>
#include <vector>

#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace GameTests
{
struct MenuColliderRecord
{
    float x0, y0, x1, y1;
    float depth;
    int32_t layer;
};

// What the menu natives know and saw; reset for every test.
struct MenuNatives
{
    std::map<System::Object*, MenuColliderRecord> colliders;
    std::map<System::Object*, VeltoEngine::Color> materialColors;
    // The last texture offset written to each material (any property).
    std::map<System::Object*, VeltoEngine::Vector2> textureOffsets;
    std::map<System::Object*, System::Object*> rendererMaterials;
    float nearPlane = 1.0f;
    float farPlane = 11.0f;
    bool mouseHeld = false;
    bool mouseDown = false;
    VeltoEngine::Vector3 mousePosition{};
    int32_t lastLayerMask = 0;
    // Texts of text meshes (by wrapper), their colours and sizes.
    std::map<System::Object*, std::string> texts;
    std::map<System::Object*, VeltoEngine::Color> textColors;
    std::map<System::Object*, float> textSizes;
    std::map<System::Object*, int32_t> textAnchors;
    std::map<System::Object*, bool> rendererEnabled;
    std::map<System::Object*, VeltoEngine::Vector3> boxSizes;
    // The scene's cameras, in list order.
    std::vector<System::Object*> cameras;
    float fixedDelta = 0.25f;
    bool sceneLoaded = true;
    float listenerVolume = 1.0f;
    bool fullScreen = false;
};
MenuNatives& MenuState();
// The menus' doubles, after the effects' and the battle's (once per process).
void EnsureMenuNatives();

class MenuFixture : public EffectsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active object (owned by the test) carrying a script of class T.
    template <typename T>
    Ref<T> AddNew(const char* name)
    {
        return Add<T>(MakeObject(name));
    }
    // A child button of the screen: a box collider on its own object, with
    // the rectangle it answers rays in.
    Ref<VeltoEngine::Collider> MakeButton(Ref<VeltoEngine::Component> parent, const char* name, float x0, float y0,
                                          float x1, float y1, float depth = 0.0f, int32_t layer = 8);
    // A stand-in camera: the natives only look at the pointer.
    Ref<VeltoEngine::Camera> MakeCamera();
    // A renderer with its own material of the colour.
    Ref<VeltoEngine::Renderer> MakeRenderer(VeltoEngine::Color color);
    static VeltoEngine::Color ColorOf(Ref<VeltoEngine::Renderer> renderer);
    // A text mesh wrapper the text natives keep a text and colour for.
    static Ref<VeltoEngine::TextMesh> MakeText(VeltoEngine::Color color = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
    static std::string TextOf(Ref<VeltoEngine::TextMesh> text) { return MenuState().texts[text.GetObject()]; }
    // An engine renderer on the component's object (the doubles give its
    // bounds: a 2 x 2 x 2 box around the object).
    static Ref<VeltoEngine::Renderer> AddRenderer(Ref<VeltoEngine::Component> owner);
    // A material of the doubles; the colour natives keep its main colour.
    static Ref<VeltoEngine::Material> MakeMaterial();
    static VeltoEngine::Color MaterialColor(Ref<VeltoEngine::Material> material)
    {
        return MenuState().materialColors[material.GetObject()];
    }
    // A level stand-in in that state (its battle start-up does not run).
    Ref<tovanix::Level> MakeLevel(int32_t state);
    // A straight curve from (0, 0) to (1, 1), and a curve through the keys.
    static Ref<VeltoEngine::AnimationCurve> LinearCurve();
    static Ref<VeltoEngine::AnimationCurve> Curve(std::initializer_list<std::pair<float, float>> keys);
    static Ref<System::String> Name(const char* text);
};
} // namespace GameTests
