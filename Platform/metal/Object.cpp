/*
 * Keeps the counters behind the object runtime and does the work of giving references back. Live
 * objects and pool pushes are counted across the process, while the innermost pool and the depth
 * are per thread. Pools form a stack through m_Outer, so they must close on the thread that opened
 * them, in reverse order.
 */
#include "Platform/metal/Object.h"

#include <algorithm>
#include <utility>

namespace metal
{
namespace
{
std::atomic<int64_t> s_LiveObjects{0};
std::atomic<int64_t> s_PoolPushes{0};
thread_local AutoreleasePool* t_InnermostPool = nullptr;
thread_local int32_t t_PoolDepth = 0;
} // namespace

Object::Object()
{
    // Relaxed order is enough: the number guards no other data.
    s_LiveObjects.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object()
{
    s_LiveObjects.fetch_sub(1, std::memory_order_relaxed);
}

void Object::Release()
{
    // acq_rel: the thread that deletes must see every write made before the
    // other threads dropped their references.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Object* Object::Autorelease()
{
    if (t_InnermostPool != nullptr)
        t_InnermostPool->m_Objects.push_back(this);
    else
        Release();
    return this;
}

int64_t Object::LiveCount()
{
    return s_LiveObjects.load(std::memory_order_relaxed);
}

AutoreleasePool::AutoreleasePool()
    : m_Outer(t_InnermostPool)
{
    t_InnermostPool = this;
    ++t_PoolDepth;
    s_PoolPushes.fetch_add(1, std::memory_order_relaxed);
}

AutoreleasePool::~AutoreleasePool()
{
    // Releasing may autorelease further objects into this pool; drain until empty.
    while (!m_Objects.empty())
    {
        // The list is moved out first because a Release that autoreleases would otherwise grow the
        // vector being walked.
        std::vector<Object*> objects = std::move(m_Objects);
        m_Objects.clear();
        for (Object* object : objects)
            object->Release();
    }
    // Stays innermost until drained, so late autoreleases still land here.
    t_InnermostPool = m_Outer;
    --t_PoolDepth;
}

int64_t AutoreleasePool::PushCount()
{
    return s_PoolPushes.load(std::memory_order_relaxed);
}

int32_t AutoreleasePool::Depth()
{
    return t_PoolDepth;
}

size_t AutoreleasePool::PendingCount()
{
    return t_InnermostPool != nullptr ? t_InnermostPool->m_Objects.size() : 0;
}

Class::Class(const char* name, Factory factory, std::vector<std::string> properties)
    : m_Name(name)
    , m_Factory(factory)
    , m_Properties(std::move(properties))
{
}

bool Class::DeclaresProperty(const char* property) const
{
    // Compares std::string with the C string, so by content, not address.
    return std::find(m_Properties.begin(), m_Properties.end(), property) != m_Properties.end();
}

Bundle::Bundle(std::string path)
    : m_Path(std::move(path))
{
}
} // namespace metal
