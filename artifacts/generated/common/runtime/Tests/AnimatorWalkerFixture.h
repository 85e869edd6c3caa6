#pragma once
// The walker of the Animator's native tests: a script-visible object with an
// Animator that plays the Idle and Move controller once loaded, in the
// natives' test world with a playable graph manager.
#include <gtest/gtest.h>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

class AnimatorWalkerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        CreatePlayableGraphManager();
        m_Idle = NewArmClip(0.0f, 0.0f);
        m_Move = NewArmClip(0.0f, 1.0f);
        m_Controller = NewAnimatorTestController(m_Idle, m_Move);
        m_GameObject = NewScriptTestObject("walker");
        m_Animator = NewTestObject<Animator>();
        m_GameObject->AddComponentInternal(m_Animator);
    }
    void TearDown() override
    {
        DestroyScriptTestObject(m_GameObject);
        DestroyObject(m_Controller);
        DestroyObject(m_Idle);
        DestroyObject(m_Move);
        DestroyPlayableGraphManager();
    }

    void Load(bool withController)
    {
        if (withController)
            m_Animator->m_Controller = m_Controller;
        m_Animator->OnLoaded(0);
    }
    // Runs a controller playable's state machine for one step of the time.
    static void Step(AnimatorControllerPlayable& playable, double seconds)
    {
        PlayableFrameData frame;
        frame.deltaTime = seconds;
        PlayableTraversalNode node;
        node.frameData = &frame;
        node.playable = &playable;
        playable.PrepareFrame(node);
    }

    AnimationClip* m_Idle = nullptr;
    AnimationClip* m_Move = nullptr;
    AnimatorController* m_Controller = nullptr;
    GameObject* m_GameObject = nullptr;
    Animator* m_Animator = nullptr;
};
