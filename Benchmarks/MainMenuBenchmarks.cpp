// The main menu scenes, on the game's test world (real game objects,
// transforms and script components; frame time, pointer and keys are
// stand-in natives):
// - HelpDrag10: one frame of MenuHelp dragging a row of 10 pages (the pointer
//   moves 4 px each frame, back and forth), against HelpDragPlain: the same
//   10 local positions written by a plain loop.
// - BoardFlight20: one frame of ConstellationBoard with 20 gems flying (per
//   gem: four curve evaluations, a scale and a position), against
//   BoardFlightPlain: the same curve evaluations and writes on the same 20
//   transforms in a plain loop.
// - RelaySend100: Message::Send to 100 listeners of one key, against
//   DirectSend100: the same message sent to the 100 objects one by one.
// Each case checks what it did before the timing starts.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConstellationBoard.h"
#include "Scripts/Game/Menus/MenuViews.h"
#include "Scripts/Game/Menus/MessageRelay.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace MainMenuBench
{
namespace
{
constexpr int32_t kPages = 10;
constexpr int32_t kGems = 20;
constexpr int32_t kListeners = 100;
// Frame time handed out by BenchDeltaTime. BM_BoardFlightPlain adds the same step to its own
// timer, so both flight cases advance at the same pace.
constexpr float kDelta = 1.0f / 60.0f;

// NextPointer writes this and BenchMousePosition reports it. The start value equals the x that
// PrepareHelp stores in lastPointer, so the Update call there sees a pointer that has not moved.
float s_PointerX = 500.0f;
int32_t s_Received = 0;

float BenchDeltaTime()
{
    return kDelta;
}
// Button 0 reads as held on every call, while BenchNo denies every press and release. The drag
// that PrepareHelp sets up therefore gets no mouse event that would begin or end it.
int32_t BenchHeld(int32_t button)
{
    return button == 0 ? 1 : 0;
}
int32_t BenchNo(int32_t)
{
    return 0;
}
void BenchMousePosition(Vector3f* position)
{
    *position = Vector3f(s_PointerX, 250.0f, 0.0f);
}

class BenchReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnRelay(Ref<System::Object>) { ++s_Received; }
    static void DescribeClass(ambrel::ClassBuilder<BenchReceiver>& c)
    {
        c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(BenchReceiver, OnRelay);
    }
};

// The bool is there to run AddTestClasses during static initialization, before main, so
// BenchReceiver is already listed when PrepareMainMenuBench sets up the world.
const bool s_MainMenuBenchClasses = GameTests::AddTestClasses(
    [](ambrel::ImageBuilder& image) { image.Add<BenchReceiver>("MainMenuBench", "BenchReceiver"); });

template <typename T>
Ref<T> BenchAdd(GameObject* object)
{
    return GameTests::ScriptOf<T>(AddScript<T>(*object));
}

// The RNS script is added for its get_gameObject, which yields the managed reference that the
// page, launch point, gem and similar fields hold.
Ref<VeltoEngine::GameObject> BenchObject(const char* name)
{
    return BenchAdd<tovanix::RNS>(NewScriptTestObject(name))->get_gameObject();
}

// Filled once by the Prepare functions and shared by the timed cases. The plain cases write to the
// same transforms as the script cases, so a case starts from the positions the previous one left
// behind.
Ref<tovanix::MenuHelp> s_Help;
Ref<tovanix::ConstellationBoard> s_Board;
Ref<tovanix::Message> s_Relay;
std::vector<Ref<VeltoEngine::GameObject>> s_Receivers;
Ref<System::String> s_Key;
Ref<System::String> s_MessageName;
Ref<System::String> s_Value;

void PrepareHelp()
{
    s_Help = BenchAdd<tovanix::MenuHelp>(NewScriptTestObject("Help"));
    s_Help->pages = Array<VeltoEngine::GameObject>::New(kPages);
    for (int32_t i = 0; i < kPages; ++i)
        (*s_Help->pages)[i] = BenchObject(("Page" + std::to_string(i)).c_str());
    s_Help->Start();
    s_Help->Open();
    // These fields are set after Start and Open so that neither call can overwrite them. They
    // place the menu in the middle of a drag without a tap or a press.
    s_Help->active = true;
    s_Help->firstTapPending = false;
    s_Help->dragging = true;
    s_Help->lastPointer = VeltoEngine::Vector3(s_PointerX, 250.0f, 0.0f);
    s_Help->Update();
}

void PrepareBoard()
{
    GameObject* holder = NewScriptTestObject("Board");
    Ref<VeltoEngine::GameObject> holderObject = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(holder));
    // The board is added while its holder is inactive, and the holder is activated once the
    // curves, groups, slots and gems are in place. Activation thus never meets a half-filled
    // board.
    holderObject->SetActive(false);
    s_Board = BenchAdd<tovanix::ConstellationBoard>(holder);
    s_Board->debugCounts = true;
    s_Board->debugOldCount = 0;
    // Going from 0 to 20 makes all 20 gems new, which is the number of flights checked below.
    s_Board->debugNewCount = kGems;
    s_Board->launchInterval = 0.0f;
    // Half a frame, about 0.0083 s against a step of 0.0167 s, so a single frame is longer than
    // the gathering.
    s_Board->gatherTime = kDelta / 2.0f;
    s_Board->flyTime = 1.0e9f; // flying for the whole run
    // One straight line from (0, 0) to (1, 1) serves all three axes and the scale, so a gem at 0
    // progress has scale near 0. BM_BoardFlightPlain relies on the sharing and evaluates flyCurveX
    // for all four values.
    Ref<VeltoEngine::AnimationCurve> curve = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    s_Board->flyCurveX = curve;
    s_Board->flyCurveY = curve;
    s_Board->flyCurveZ = curve;
    s_Board->flyScaleCurve = curve;
    Ref<tovanix::ConstellationGroup> group = New<tovanix::ConstellationGroup>();
    group->slots = Array<tovanix::ConstellationSlot>::New(kGems);
    for (int32_t i = 0; i < kGems; ++i)
        (*group->slots)[i] = BenchAdd<tovanix::ConstellationSlot>(NewScriptTestObject("Slot"));
    s_Board->groups = Array<tovanix::ConstellationGroup>::New(1);
    (*s_Board->groups)[0] = group;
    s_Board->launchPoint = BenchObject("Launch");
    s_Board->gems = Array<VeltoEngine::GameObject>::New(kGems);
    for (int32_t i = 0; i < kGems; ++i)
        (*s_Board->gems)[i] = BenchObject("Gem");
    holderObject->SetActive(true);
    s_Board->Start();
    s_Board->set_enabled(true);
    // 2 * 20 + 4 = 44 frames to launch and gather every gem before timing. The checks below stop
    // the run if a gem is missing or not yet flying, since the timed frames would then do less
    // work than is counted.
    for (int32_t frame = 0; frame < 2 * kGems + 4; ++frame)
        s_Board->Update();
    if (s_Board->flights->get_Count() != kGems)
        std::abort();
    for (int32_t i = 0; i < kGems; ++i)
        if ((*s_Board->flights)[i]->phase != tovanix::GemFlight::kFlying)
            std::abort();
}

void PrepareRelay()
{
    s_Relay = BenchAdd<tovanix::Message>(NewScriptTestObject("Relay"));
    s_Key = tovanix::Text("bench");
    s_MessageName = tovanix::Text("OnRelay");
    s_Value = tovanix::Text("value");
    for (int32_t i = 0; i < kListeners; ++i)
    {
        Ref<BenchReceiver> receiver = BenchAdd<BenchReceiver>(NewScriptTestObject("Receiver"));
        s_Receivers.push_back(receiver->get_gameObject());
        s_Relay->AddListener(s_Key, receiver->get_gameObject());
    }
    // Cleared so that the check sees these two rounds alone: 100 calls through the relay and 100
    // direct ones must give 200.
    s_Received = 0;
    s_Relay->Send(s_Key, s_MessageName, s_Value);
    for (const Ref<VeltoEngine::GameObject>& target : s_Receivers)
        target->SendMessage(s_MessageName, s_Value, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    if (s_Received != 2 * kListeners)
        std::abort();
}

// The world comes first, then the input and time natives, then the scenes, because PrepareHelp and
// PrepareBoard already call Update and need the fixed values by then.
void PrepareMainMenuBench()
{
    GameTests::EnsureGameTestWorld();
    ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &BenchDeltaTime);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButton", &BenchHeld);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &BenchNo);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &BenchNo);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyUpInt", &BenchNo);
    ambrel::AddInternalCall("VeltoEngine.Input::INTERNAL_get_mousePosition", &BenchMousePosition);
    PrepareHelp();
    PrepareBoard();
    PrepareRelay();
}

// The pointer swings 4 px right and left, so the row stays inside its ends;
// the swing carries on from one run of a case to the next.
int64_t s_PointerFrame = 0;
// The first call gives 504, the second 500, the third 504 again. Since the counter is not reset
// between runs, two calls in a row always differ by 4 px; a repeated position would look like no
// drag and trip the check in BM_HelpDrag10.
void NextPointer()
{
    s_PointerX = 500.0f + ((++s_PointerFrame & 1) != 0 ? 4.0f : 0.0f);
}

void BM_HelpDrag10(benchmark::State& state)
{
    const float before = (*s_Help->pages)[kPages - 1]->get_transform()->get_localPosition().x;
    NextPointer();
    s_Help->Update();
    if (std::fabs((*s_Help->pages)[kPages - 1]->get_transform()->get_localPosition().x - before) < 1e-6f)
        std::abort(); // the drag must move the row
    for (auto _ : state)
    {
        NextPointer();
        s_Help->Update();
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_HelpDrag10);

void BM_HelpDragPlain(benchmark::State& state)
{
    // Transforms are fetched before the loop, so the plain figure holds just the position reads
    // and writes.
    std::vector<Ref<VeltoEngine::Transform>> pages;
    for (int32_t i = 0; i < kPages; ++i)
        pages.push_back((*s_Help->pages)[i]->get_transform());
    float lastX = pages.back()->get_localPosition().x;
    int64_t frame = 0;
    for (auto _ : state)
    {
        // Odd frames add 0.04 and even frames take it back, so the row swings in place and does
        // not wander off over a long run.
        lastX += ((++frame & 1) != 0 ? 0.04f : -0.04f);
        for (int32_t i = 0; i < kPages; ++i)
        {
            // Read first so that y and z keep their values; only x is replaced.
            VeltoEngine::Vector3 at = pages[static_cast<size_t>(i)]->get_localPosition();
            // Pages stand 3 units apart, counted back from the last one: page 9 lands at lastX,
            // page 8 at lastX - 3 and page 0 at lastX - 27.
            at.x = lastX - static_cast<float>(kPages - 1 - i) * 3.0f;
            pages[static_cast<size_t>(i)]->set_localPosition(at);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_HelpDragPlain);

void BM_BoardFlight20(benchmark::State& state)
{
    // In flight each gem is scaled by the scale curve (near 0 at its start).
    Ref<VeltoEngine::Transform> first = (*s_Board->gems)[0]->get_transform();
    // A full scale is planted so that the following Update has to overwrite it. If the gem still
    // shows more than 0.5, the flight step did not write its scale.
    first->set_localScale(VeltoEngine::Vector3(1.0f, 1.0f, 1.0f));
    s_Board->Update();
    if (first->get_localScale().x > 0.5f)
        std::abort();
    for (auto _ : state)
        s_Board->Update();
    // Had the last gem landed during the loop, some of the timed frames would have moved fewer
    // than 20 gems.
    if ((*s_Board->flights)[kGems - 1]->phase != tovanix::GemFlight::kFlying)
        std::abort();
    state.SetItemsProcessed(state.iterations() * kGems);
}
BENCHMARK(BM_BoardFlight20);

void BM_BoardFlightPlain(benchmark::State& state)
{
    std::vector<Ref<VeltoEngine::Transform>> gems;
    for (int32_t i = 0; i < kGems; ++i)
        gems.push_back((*s_Board->gems)[i]->get_transform());
    Ref<VeltoEngine::AnimationCurve> curve = s_Board->flyCurveX;
    float timer = 0.0f;
    for (auto _ : state)
    {
        timer += kDelta;
        // The divisor is the flyTime set in PrepareBoard and must change with it, so that k stays
        // the same kind of near-zero progress as in the script.
        const float k = timer / 1.0e9f;
        for (int32_t i = 0; i < kGems; ++i)
        {
            Ref<tovanix::GemFlight> flight = (*s_Board->flights)[i];
            // One evaluation for the scale and three for the axes, 80 per frame over 20 gems. They
            // are repeated on purpose, since caching curve->Evaluate(k) would drop work the script
            // case is measured on.
            gems[static_cast<size_t>(i)]->set_localScale(flight->gemScale * curve->Evaluate(k));
            gems[static_cast<size_t>(i)]->set_position(flight->position +
                                                       VeltoEngine::Vector3(flight->delta.x * curve->Evaluate(k),
                                                                            flight->delta.y * curve->Evaluate(k),
                                                                            flight->delta.z * curve->Evaluate(k)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kGems);
}
BENCHMARK(BM_BoardFlightPlain);

void BM_RelaySend100(benchmark::State& state)
{
    for (auto _ : state)
        s_Relay->Send(s_Key, s_MessageName, s_Value);
    if (s_Received < kListeners)
        std::abort();
    // One Send counts as 100 items, which puts the rate on the same footing as BM_DirectSend100.
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_RelaySend100);

void BM_DirectSend100(benchmark::State& state)
{
    // s_Receivers holds the objects in the order they were added as listeners, and the message
    // name and value are the ones the relay sends.
    for (auto _ : state)
        for (const Ref<VeltoEngine::GameObject>& target : s_Receivers)
            target->SendMessage(s_MessageName, s_Value, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_DirectSend100);
} // namespace
} // namespace MainMenuBench

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &MainMenuBench::PrepareMainMenuBench);
}
