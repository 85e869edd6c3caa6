#pragma once
// Data-only records of the effects code: two script assets (loaded from the
// game's asset data, on no game object) and two marker components placed on
// scene objects. None of them does anything after construction; the sample
// content reads no field of the settings record or the markers, so they carry
// none.
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"

namespace tovanix
{
// A named colour; white and an empty label unless the asset data says otherwise.
class ColorSetting : public VeltoEngine::ScriptableObject
{
public:
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    Ref<System::String> label;

    void Ctor();

    static void DescribeClass(ambrel::ClassBuilder<ColorSetting>& c);
};

class SettingsRecord : public VeltoEngine::ScriptableObject
{
public:
    static void DescribeClass(ambrel::ClassBuilder<SettingsRecord>& c);
};

class EffectMarkerA : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EffectMarkerA>& c);
};

class EffectMarkerB : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EffectMarkerB>& c);
};
} // namespace tovanix
