#pragma once
// Brings the engine's object model up once per test process, in the order of
// engine start-up: the main-thread allocators, the object model's runtime
// initialisation (class registry, ID map, event pool, "Object"), the class
// registrations, the message parameter pseudo-classes, the numbering, the message
// registry, the class init and post-init callbacks, and the message bit table.
//
// Test files add their classes with a static TestClassRegistration, which runs
// before main; EnsureObjectModelForTests is idempotent and is called at the start
// of every test that needs the engine's registry.

using TestClassRegistrationFunction = void (*)();

struct TestClassRegistration
{
    explicit TestClassRegistration(TestClassRegistrationFunction registerClass);
};

void EnsureObjectModelForTests();
