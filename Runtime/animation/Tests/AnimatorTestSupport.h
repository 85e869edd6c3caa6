#pragma once
// Fixtures of the Animator's tests (the New forms need the object model's
// test world; the Fill forms only the classes): a one-layer controller (Idle and Move,
// Move reached on trigger "Go"), clips that move a child "Arm" along x, and a
// walker object with an Animator playing them.
#include <cstdint>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace sorvik
{
struct ControllerConstant;
}

// CRC-32 of the text, as paths, states and parameters are hashed.
uint32_t AnimatorTestHash(const char* text);
// A controller's stored record around a constant: name "Walker", the stored
// size, the constant, empty tables and the multi-threaded switch on.
ByteArray WriteStoredTestController(sorvik::ControllerConstant& constant, uint32_t storedSize = 4096);

struct AnimatorTestControllerOptions
{
    // Of Idle's length.
    float transitionDuration = 0.25f;
    int32_t layerCount = 1;
    // Per layer; the IK pass switch.
    bool ikPass = false;
    // The trigger that leads from Idle to Move.
    const char* trigger = "Go";
};

// The controller's stored record: layers each running Idle (clip 0) and Move
// (clip 1), Move on the trigger ("Go" unless the options name another);
// parameters float "Speed" 2.5 and the trigger.
ByteArray WriteAnimatorTestController(const AnimatorTestControllerOptions& options = {});
// Reads the record into the controller, listing the two clips and naming
// the hashes; the New form makes the controller and loads it.
void FillAnimatorTestController(AnimatorController& controller, AnimationClip* idle, AnimationClip* move,
                                const AnimatorTestControllerOptions& options = {});
inline AnimatorController* NewAnimatorTestController(AnimationClip* idle, AnimationClip* move,
                                                     const AnimatorTestControllerOptions& options = {})
{
    auto* controller = NewTestObject<AnimatorController>();
    FillAnimatorTestController(*controller, idle, move, options);
    controller->OnLoaded(0);
    return controller;
}
// A one-second clip (not looping) moving "Arm"'s local position x from `from`
// to `to`, keyed at 1 Hz; the New form makes the clip.
void FillArmClip(AnimationClip& clip, float from, float to);
inline AnimationClip* NewArmClip(float from, float to)
{
    auto* clip = NewTestObject<AnimationClip>();
    FillArmClip(*clip, from, to);
    return clip;
}
// An Arm clip (0 to 0) whose root walks from the origin to x 1 over its
// second: root position and rotation curves after the arm's three.
void FillStrideClip(AnimationClip& clip);
inline AnimationClip* NewStrideClip()
{
    auto* clip = NewTestObject<AnimationClip>();
    FillStrideClip(*clip);
    return clip;
}
