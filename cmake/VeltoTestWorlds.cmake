# Test worlds: the test-support sources that bring up the object model, the
# game-object classes, the transform hierarchy, the script runtime and script
# components, each compiled once as an object library and linked into every
# test program and benchmark that starts that world, rather than compiled
# again inside each program's own batches. A program lists the worlds it
# starts in its sources, e.g.
#     velto_tests(FooTests SOURCES Tests/FooTests.cpp ${VELTO_TEST_WORLD_OBJECTS} DEPENDS velto_foo)
# A world's objects are linked whole, so its class registrations always run.
# Each program lists exactly the worlds it needs: a world registers its
# classes with the object model, and a program that links more worlds runs
# with more classes.
#
# They are built with the test code's flags and precompiled header; a program
# built with the engine's flags (the GPU tests and those that pass
# ENGINE_CODE_FLAGS) links them as they are, since none of them is code whose
# subject is what the compiler makes of it.

# velto_test_objects(<target> SOURCES ... DEPENDS ... [OPTIONS ...] [DEFINITIONS ...])
# An object library of test-support code with the test code's flags and
# precompiled header. OPTIONS and DEFINITIONS are the compile options and
# definitions the programs that link it give their own code, so that the file
# is compiled as it would be inside them.
function(velto_test_objects target)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;OPTIONS;DEFINITIONS" ${ARGN})
    add_library(${target} OBJECT ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} velto_testsupport)
    if(TARGET GTest::gtest)
        target_link_libraries(${target} PRIVATE GTest::gtest GTest::gmock)
    endif()
    velto_test_code_flags(${target} TEST_CODE)
    velto_test_precompiled_header(${target} TEST_CODE)
    velto_apply_warnings(${target})
    if(ARG_OPTIONS)
        target_compile_options(${target} PRIVATE ${ARG_OPTIONS})
    endif()
    if(ARG_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    endif()
endfunction()

# velto_test_world(<name> SOURCES ... DEPENDS ...)
# The object library velto_testworld_<name>.
function(velto_test_world name)
    velto_test_objects(velto_testworld_${name} ${ARGN})
endfunction()

if(VELTO_BUILD_TESTS OR VELTO_BUILD_BENCHMARKS)
    # The object model with its base classes and the classes test files
    # register through TestClassRegistration.
    velto_test_world(objects SOURCES ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/ObjectTestEnvironment.cpp
        DEPENDS velto_objects)
    # The game-object classes, and the call log of the test components.
    velto_test_world(gameobjects SOURCES ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/GameObjectTestSupport.cpp
        DEPENDS velto_objects)
    # The transform module with a listener class and test scenes.
    velto_test_world(transforms SOURCES ${PROJECT_SOURCE_DIR}/Runtime/transform/Tests/TransformTestSupport.cpp
        DEPENDS velto_transform)
    # Byte-order swapping of transferred data by its type tree.
    velto_test_world(transfers SOURCES ${PROJECT_SOURCE_DIR}/Runtime/serialize/Tests/TransferTestSupport.cpp
        DEPENDS velto_serialize)
    # The script runtime started on the test images.
    velto_test_world(scriptruntime SOURCES ${PROJECT_SOURCE_DIR}/Platform/ambrel/Tests/RuntimeTestSupport.cpp
        DEPENDS velto_ambrel velto_memory)
    # Script components on the engine's script image.
    velto_test_world(scriptcomponents SOURCES ${PROJECT_SOURCE_DIR}/Runtime/Mono/Tests/ScriptComponentTestSupport.cpp
        DEPENDS velto_veltoengine velto_mono velto_transform)
    # Shader tags, keywords and stand-in program blobs.
    velto_test_world(shaders SOURCES ${PROJECT_SOURCE_DIR}/Runtime/shaders/Tests/ShadersTestSupport.cpp
        DEPENDS velto_shaders)
    # The camera classes with the game objects, and the culling-scene fake.
    velto_test_world(cameras SOURCES ${PROJECT_SOURCE_DIR}/Runtime/camera/Tests/CameraTestSupport.cpp
        DEPENDS velto_camera)
    # The count of allocation requests and the refusal of one label's.
    velto_test_world(allocationcounter SOURCES ${PROJECT_SOURCE_DIR}/Runtime/objects/Tests/AllocationCallCounter.cpp
        DEPENDS velto_memory)
endif()

set(VELTO_TEST_WORLD_OBJECTS $<TARGET_OBJECTS:velto_testworld_objects>)
set(VELTO_TEST_WORLD_GAMEOBJECTS $<TARGET_OBJECTS:velto_testworld_gameobjects>)
set(VELTO_TEST_WORLD_TRANSFORMS $<TARGET_OBJECTS:velto_testworld_transforms>)
set(VELTO_TEST_WORLD_TRANSFERS $<TARGET_OBJECTS:velto_testworld_transfers>)
set(VELTO_TEST_WORLD_SCRIPT_RUNTIME $<TARGET_OBJECTS:velto_testworld_scriptruntime>)
set(VELTO_TEST_WORLD_SCRIPT_COMPONENTS $<TARGET_OBJECTS:velto_testworld_scriptcomponents>)
set(VELTO_TEST_WORLD_SHADERS $<TARGET_OBJECTS:velto_testworld_shaders>)
set(VELTO_TEST_WORLD_CAMERAS $<TARGET_OBJECTS:velto_testworld_cameras>)
set(VELTO_TEST_ALLOCATION_COUNTER $<TARGET_OBJECTS:velto_testworld_allocationcounter>)
# The script world of the game's tests, benchmarks and the script-facing
# engine tests: script components over the script runtime, game objects and
# transforms.
set(VELTO_SCRIPT_TEST_WORLD ${VELTO_TEST_WORLD_SCRIPT_COMPONENTS} ${VELTO_TEST_WORLD_SCRIPT_RUNTIME}
    ${VELTO_TEST_WORLD_GAMEOBJECTS} ${VELTO_TEST_WORLD_OBJECTS} ${VELTO_TEST_WORLD_TRANSFORMS})

# Test fixtures: support files that several test programs list (the GLES
# context, the started player, recorded animators and others). Listed as
# sources, each was compiled again inside the batches of every program that
# listed it; these object libraries compile each once, and the programs link
# its objects instead. One library per file, so that every program still links
# exactly the files it listed, with their class registrations and no others.
# Each is compiled as it was inside its programs (see velto_test_objects): a
# file whose programs differ in flags that matter to it (the script value
# types, with and without -ffp-contract=off) stays in their sources. The
# benchmarks, built with the engine's flags, keep their own copies.
if(VELTO_BUILD_TESTS)
    # The OpenGL ES device on Mesa's surfaceless EGL, for the GPU tests.
    velto_test_objects(velto_testfixture_glescontext
        SOURCES ${PROJECT_SOURCE_DIR}/Runtime/GfxDevice/opengles/Tests/GlesTestContext.cpp
        DEPENDS velto_gfxdevice_gles)
    # The started player with recorded device calls and traced loop slots.
    velto_test_objects(velto_testfixture_player SOURCES ${PROJECT_SOURCE_DIR}/Runtime/player/Tests/PlayerTestSupport.cpp
        DEPENDS velto_player)
    # The UI library's scenes in the started player, read back from the GPU.
    velto_test_objects(velto_testfixture_uigpu SOURCES ${PROJECT_SOURCE_DIR}/Scripts/UI/Tests/UIGpuTestSupport.cpp
        DEPENDS velto_ui velto_player velto_icalls velto_shaderwriter)
    # Animator controllers and clips built in memory.
    velto_test_objects(velto_testfixture_animator
        SOURCES ${PROJECT_SOURCE_DIR}/Runtime/animation/Tests/AnimatorTestSupport.cpp DEPENDS velto_animation)
    # Fonts from the system's DejaVu files and the text classes.
    velto_test_objects(velto_testfixture_text SOURCES ${PROJECT_SOURCE_DIR}/Runtime/textrendering/Tests/TextTestSupport.cpp
        DEPENDS velto_textrendering DEFINITIONS VELTO_TEST_FONT_DIR="/usr/share/fonts/truetype/dejavu")
    # The classes a build that loads procedural materials registers.
    velto_test_objects(velto_testfixture_substance
        SOURCES ${PROJECT_SOURCE_DIR}/Runtime/substance/Tests/SubstanceTestSupport.cpp DEPENDS velto_substance)
    # The legacy particle classes and their scenes.
    velto_test_objects(velto_testfixture_legacyparticles
        SOURCES ${PROJECT_SOURCE_DIR}/Runtime/particles/Tests/LegacyParticlesTestSupport.cpp DEPENDS velto_particles)
    # The serialization tests' global environment (allocators, common names).
    velto_test_objects(velto_testfixture_serializeenvironment
        SOURCES ${PROJECT_SOURCE_DIR}/Runtime/serialize/Tests/SerializeTestEnvironment.cpp
        DEPENDS velto_serialize velto_memory)
endif()

set(VELTO_TEST_FIXTURE_GLES_CONTEXT $<TARGET_OBJECTS:velto_testfixture_glescontext>)
set(VELTO_TEST_FIXTURE_PLAYER $<TARGET_OBJECTS:velto_testfixture_player>)
set(VELTO_TEST_FIXTURE_UI_GPU $<TARGET_OBJECTS:velto_testfixture_uigpu>)
set(VELTO_TEST_FIXTURE_ANIMATOR $<TARGET_OBJECTS:velto_testfixture_animator>)
set(VELTO_TEST_FIXTURE_TEXT $<TARGET_OBJECTS:velto_testfixture_text>)
set(VELTO_TEST_FIXTURE_SUBSTANCE $<TARGET_OBJECTS:velto_testfixture_substance>)
set(VELTO_TEST_FIXTURE_LEGACY_PARTICLES $<TARGET_OBJECTS:velto_testfixture_legacyparticles>)
set(VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT $<TARGET_OBJECTS:velto_testfixture_serializeenvironment>)
