// The debug check that references live where the collector scans: the calling
// thread's stack, a collected block of a kind that holds pointers, or the
// writable segments of the loaded program and libraries (the collector's static
// roots). Anything else (malloc'd memory behind std:: containers and
// std::function, engine allocations, thread-local storage) is not scanned, and
// an object referred to only from there is freed under its holder.
#include "Platform/ambrel/ManagedObject.h"

#if AMBREL_CHECK_REFERENCE_PLACES

#include <link.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ambrel/GcIncludes.h"

namespace ambrel
{
namespace
{
struct ReferencePlacesStack
{
    uintptr_t low = 0;
    uintptr_t high = 0;
    bool known = false;
};
thread_local ReferencePlacesStack t_ReferencePlacesStack;

bool ReferencePlaceOnStack(uintptr_t place)
{
    ReferencePlacesStack& stack = t_ReferencePlacesStack;
    if (!stack.known)
    {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &address, &size) == 0)
            {
                stack.low = reinterpret_cast<uintptr_t>(address);
                stack.high = stack.low + size;
            }
            pthread_attr_destroy(&attributes);
        }
        stack.known = true;
    }
    // Only the real stack counts: the collector does not scan the sanitizer's
    // fake frames (the runtime refuses to start while they are in use).
    return place >= stack.low && place < stack.high;
}

std::mutex s_ReferencePlacesMutex;
std::vector<std::pair<uintptr_t, uintptr_t>> s_ReferencePlacesSegments; // guarded by the mutex

int AddWritableSegments(dl_phdr_info* info, size_t, void*)
{
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) == 0)
            continue;
        uintptr_t start = info->dlpi_addr + header.p_vaddr;
        s_ReferencePlacesSegments.emplace_back(start, start + header.p_memsz);
    }
    return 0;
}

bool ReferencePlaceInStaticData(uintptr_t place)
{
    std::lock_guard<std::mutex> lock(s_ReferencePlacesMutex);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        for (const auto& segment : s_ReferencePlacesSegments)
        {
            if (place >= segment.first && place < segment.second)
                return true;
        }
        // A library loaded since the last look: read the segments again.
        s_ReferencePlacesSegments.clear();
        dl_iterate_phdr(&AddWritableSegments, nullptr);
    }
    return false;
}
} // namespace

void CheckReferencePlace(const void* place, const void* object) noexcept
{
    uintptr_t address = reinterpret_cast<uintptr_t>(place);
    if (ReferencePlaceOnStack(address))
        return;
    const char* where = "memory the collector does not scan (a std:: container, std::function, engine memory or "
                        "thread-local storage)";
    if (void* base = GC_base(const_cast<void*>(place)))
    {
        size_t size = 0;
        if (GC_get_kind_and_size(base, &size) != GC_I_PTRFREE)
            return;
        where = "a pointer-free collected block (a field the class did not register)";
    }
    else if (ReferencePlaceInStaticData(address))
    {
        return;
    }
    const System::Object* target = static_cast<const System::Object*>(object);
    std::string className = ClassFullName(target->GetClass());
    std::fprintf(stderr, "Ref at %p to a %s lies in %s: the collector would free the object under it\n", place,
                 className.c_str(), where);
    std::fflush(stderr);
    std::abort();
}
} // namespace ambrel

#endif
