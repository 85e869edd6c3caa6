#include "Runtime/substance/Tests/SubstanceTestSupport.h"

namespace
{
// The classes a build that loads procedural materials registers.
const TestClassRegistration s_SubstanceClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Material::RegisterClass();
        RegisterProceduralMaterialClasses();
    });
} // namespace
