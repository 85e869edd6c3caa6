/*
 * Defines the demo's two script components and registers them with the runtime as one image. One
 * turns its object a little each frame; the other steps a renderer's material through a fixed list
 * of colours when called. Each class describes its own fields to the runtime.
 */
#include "HelloCubeImage.h"

#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace hello
{
class Spinner : public VeltoEngine::MonoBehaviour
{
public:
    float degreesPerSecond = 90.0f;

    void Update()
    {
        // Scaling by the frame time keeps the speed independent of the frame rate: at 60 frames a
        // second, 90 degrees a second gives 1.5 degrees a frame.
        get_transform()->RotateByEulerLocal(0.0f, degreesPerSecond * VeltoEngine::Time::get_deltaTime(), 0.0f);
    }

    static void DescribeClass(ambrel::ClassBuilder<Spinner>& c)
    {
        c.Parent<VeltoEngine::MonoBehaviour>().VELTO_FIELD(Spinner, degreesPerSecond);
    }
};

class ColourCycler : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Renderer> target;
    Ref<VeltoEngine::AudioSource> click;
    // Run time: the colour given last.
    int32_t next = 0;

    // Needs target to be set, while click may be null.
    void NextColour()
    {
        static const VeltoEngine::Color kColours[] = {
            {0.2f, 0.5f, 1.0f, 1.0f}, {0.2f, 0.85f, 0.3f, 1.0f}, {1.0f, 0.55f, 0.1f, 1.0f}};
        static const char* const kNames[] = {"blue", "green", "orange"};
        // Counted from the colours alone, so kNames must keep the same length and order.
        constexpr int32_t kCount = sizeof(kColours) / sizeof(kColours[0]);
        target->get_material()->set_color(kColours[next]);
        const std::string line = std::string("hello: the cube is now ") + kNames[next];
        VeltoEngine::Debug::LogAsMessage(Ref<System::String>(System::String::New(line.c_str(), line.size())));
        // Wraps round, so next runs 0, 1, 2, 0 and stays a valid index.
        next = (next + 1) % kCount;
        if (click != nullptr)
            click->PlayNow();
    }

    static void DescribeClass(ambrel::ClassBuilder<ColourCycler>& c)
    {
        // Keeps next out of the saved data.
        constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
        c.Parent<VeltoEngine::MonoBehaviour>()
            .VELTO_FIELD(ColourCycler, target)
            .VELTO_FIELD(ColourCycler, click)
            .VELTO_FIELD(ColourCycler, next, kRunTime)
            .VELTO_METHOD(ColourCycler, NextColour);
    }
};

namespace
{
void DescribeHelloCubeImage(ambrel::ImageBuilder& image)
{
    image.Add<Spinner>("hello", "Spinner");
    image.Add<ColourCycler>("hello", "ColourCycler");
}
} // namespace

bool RegisterHelloCubeImage()
{
    // Registration runs on the first call only; later calls repeat its result, even a failure.
    static const bool s_Registered = RuntimeRegisterImage(kHelloCubeImageName, &DescribeHelloCubeImage);
    return s_Registered;
}
} // namespace hello
