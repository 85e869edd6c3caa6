#pragma once
// The base of classes whose objects have an identity of their own (engine
// objects, handlers with reference counts, buffers shared between threads):
// they are neither copied nor assigned.

class NonCopyable
{
public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;

protected:
    NonCopyable() = default;
    ~NonCopyable() = default;
};
