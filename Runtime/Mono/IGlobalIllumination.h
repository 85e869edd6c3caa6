#pragma once
// A listener for changed realtime GI output (atlas textures uploaded or probe
// results moved), as the module registry hands it out
// (ModuleRegistry::GlobalIllumination). Nothing in this build stores one, so
// the GI runtime's notification finds none and does nothing.

class IGlobalIllumination
{
public:
    virtual void OnGIOutputChanged() = 0;

protected:
    ~IGlobalIllumination() = default;
};
