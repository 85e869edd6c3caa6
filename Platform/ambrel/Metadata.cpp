/*
 * Creates class records in a reserved memory region, fills in their fields, methods and
 * interfaces, and answers type questions from them. A record starts in NewClassRecord, is
 * described on demand through EnsureDescribed, and gets its derived data, such as ancestors, scan
 * flag and full names, in FinishClass. Registration state is shared under one recursive lock, and
 * bindings queued under it are stored when the outermost holder leaves. An error reported while an
 * image loads marks that image failed, and its queued bindings are then dropped.
 */
#include "Platform/ambrel/Metadata.h"

#include <cxxabi.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

#if defined(__SANITIZE_ADDRESS__)
#define AMBREL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define AMBREL_LEAK_CHECKED 1
#endif
#endif
#if defined(AMBREL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace ambrel
{
namespace
{
// Class records live in one reserved region so that IsClassRecord can answer
// for any word (the liveness walk asks it about words of arbitrary objects,
// with the other threads stopped, so it may neither lock nor dereference).
// They are never freed: script objects of any class may live until the
// process ends, and each points at its class.
constexpr size_t kClassArenaBytes = size_t(256) << 20;
// The leak checker scans globals, stacks and the malloc heap, not a mapped
// region, so the heap blocks the records own (their names, fields, methods
// and lists) would look lost to it. The part of the region in use is handed
// to it as a root, a step at a time as the region fills, so it never reads
// the reserved pages nothing has touched.
constexpr size_t kClassArenaRootStep = size_t(1) << 20;
static_assert(kClassArenaBytes % kClassArenaRootStep == 0, "the root steps tile the class region");

// Records are packed from base upward with no gaps, so used is both the next free offset and the
// upper limit for a valid record address.
struct ClassArena
{
    char* base = nullptr;
    std::atomic<size_t> used{0};
    size_t rootBytes = 0; // shown to the leak checker; guarded by the registration lock
};
ClassArena s_Arena;

void ShowArenaToLeakChecker(size_t used)
{
#if defined(AMBREL_LEAK_CHECKED)
    // Whole steps are registered ahead of use: the first record shows the first 1 MiB, and nothing
    // more happens until used passes that size.
    while (s_Arena.rootBytes < used && s_Arena.rootBytes < kClassArenaBytes)
    {
        __lsan_register_root_region(s_Arena.base + s_Arena.rootBytes, kClassArenaRootStep);
        s_Arena.rootBytes += kClassArenaRootStep;
    }
#else
    (void)used;
#endif
}

std::recursive_mutex s_RegistrationMutex;
int s_RegistrationDepth = 0; // guarded by the mutex
std::vector<std::pair<std::atomic<Class*>*, Class*>> s_PendingPublications;
std::vector<Class*> s_AllClasses;

char* ArenaBase()
{
    if (s_Arena.base == nullptr)
    {
        // The address range is reserved once and pages are backed on first touch, so the region
        // never moves and record pointers stay valid as it fills.
        void* memory =
            mmap(nullptr, kClassArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;
        s_Arena.base = static_cast<char*>(memory);
    }
    return s_Arena.base;
}

bool FieldIsPointerFree(const Field* field)
{
    Class* type = field->m_Type != nullptr ? field->m_Type->klass : nullptr;
    if (type == nullptr || field->m_Type->byRef)
        return false;
    if (type->m_IsPrimitive || type->m_IsEnum)
        return type->m_PointerFree;
    if (type->m_IsValueType)
    {
        // FinishClass computes the flag of a value type, so the type must be described before the
        // flag is read.
        EnsureDescribed(type);
        return type->m_PointerFree;
    }
    return false;
}

// An instance can hold a collected pointer only in an 8-byte aligned word. The
// class is pointer-free when every such word after the header overlaps a
// registered field that is itself pointer-free: a member the builder was not
// told about, or a pointer-sized field, keeps the class scanned.
bool ComputePointerFree(const Class* klass)
{
    uint32_t end = klass->m_InstanceSize;
    if (end <= sizeof(void*) * 2)
        return true;
    // One entry per 8-byte word after the 16-byte header, rounded up: an instance of 28 bytes has
    // 12 bytes left and gets (12 + 7) / 8 = 2 entries.
    std::vector<bool> covered((end - 16 + 7) / 8, false);
    for (const Class* c = klass; c != nullptr; c = c->m_Parent)
    {
        for (const Field* field : c->m_Fields)
        {
            if (field->IsStatic() || !FieldIsPointerFree(field))
                continue;
            uint32_t begin = static_cast<uint32_t>(field->m_Offset);
            uint32_t stop = begin + field->m_Size;
            // Starts at the word that contains the field's first byte. A field at offset 20 of
            // size 8 touches words 16 and 24, marking entries 0 and 1.
            for (uint32_t word = begin & ~7u; word < stop && word < end; word += 8)
            {
                if (word >= 16)
                    covered[(word - 16) / 8] = true;
            }
        }
    }
    return std::all_of(covered.begin(), covered.end(), [](bool value) { return value; });
}

void SetTypeFullName(Class* klass)
{
    std::string name = ClassFullName(klass);
    klass->m_ByValueType.fullName = name;
    klass->m_ByRefType.fullName = name + "&";
}
} // namespace

// The thread that holds the lock may take it again; the depth count tells the destructor which
// release is the outermost.
RegistrationLock::RegistrationLock()
{
    s_RegistrationMutex.lock();
    ++s_RegistrationDepth;
}

RegistrationLock::~RegistrationLock()
{
    // Inner releases publish nothing, so a binding is stored only after the whole registration is
    // done. The release store makes the record's contents visible to a thread that loads the
    // binding with acquire. Bindings for a failed image stay as they were.
    if (--s_RegistrationDepth == 0)
    {
        for (auto& publication : s_PendingPublications)
        {
            const Image* image = publication.second->m_Image;
            if (image == nullptr || !image->m_LoadFailed)
                publication.first->store(publication.second, std::memory_order_release);
        }
        s_PendingPublications.clear();
    }
    s_RegistrationMutex.unlock();
}

// Takes no lock itself, so the caller must hold a RegistrationLock, whose outermost release does
// the store.
void PublishWhenUnlocked(std::atomic<Class*>* binding, Class* klass)
{
    s_PendingPublications.emplace_back(binding, klass);
}

// Must run under the registration lock, since it reads and advances the shared offset in separate
// steps and appends to the class list. Returns null when the region cannot be mapped or is full,
// so callers check the result.
Class* NewClassRecord(Image* image, const char* nameSpace, const char* name)
{
    char* base = ArenaBase();
    size_t offset = s_Arena.used.load(std::memory_order_relaxed);
    if (base == nullptr || offset + sizeof(Class) > kClassArenaBytes)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Script runtime: no room for the class record of %s.%s",
                        nameSpace, name);
        return nullptr;
    }
    ShowArenaToLeakChecker(offset + sizeof(Class));
    Class* klass = ::new (base + offset) Class();
    // Advanced only after construction, so a lock-free IsClassRecord never accepts a slot whose
    // record has not been built.
    s_Arena.used.store(offset + sizeof(Class), std::memory_order_release);
    klass->m_Image = image;
    klass->m_Namespace = nameSpace;
    klass->m_Name = name;
    klass->m_Flags = kTypeAttrPublic;
    klass->m_ByValueType.klass = klass;
    klass->m_ByRefType.klass = klass;
    klass->m_ByRefType.byRef = true;
    s_AllClasses.push_back(klass);
    return klass;
}

// Compares addresses only and never reads through word. Just the first byte of a record passes,
// because an address inside one leaves a remainder when its offset is divided by sizeof(Class).
bool IsClassRecord(const void* word)
{
    const char* base = s_Arena.base;
    const char* pointer = static_cast<const char*>(word);
    if (base == nullptr || pointer < base)
        return false;
    size_t offset = static_cast<size_t>(pointer - base);
    return offset < s_Arena.used.load(std::memory_order_acquire) && offset % sizeof(Class) == 0;
}

std::vector<Class*> AllClassesSnapshot()
{
    RegistrationLock lock;
    return s_AllClasses;
}

void EnsureDescribed(Class* klass)
{
    if (klass == nullptr || klass->m_Described)
        return;
    // Set before the work begins, so a class reached again while it is being described returns at
    // once instead of recursing. That inner caller may therefore see a partly filled record.
    klass->m_Described = true;
    if (klass->m_Describe != nullptr)
        klass->m_Describe(klass);
    else
        FinishClass(klass);
}

namespace
{
// Two methods of one name and parameter list would make lookups by signature
// pick one at random. Instantiations of a generic method share their name and
// may share parameters; they are told apart by their type arguments.
void ReportDuplicateMethods(const Class* klass)
{
    const std::vector<Method*>& methods = klass->m_Methods;
    for (size_t i = 0; i < methods.size(); ++i)
    {
        if (methods[i]->m_IsInflated || methods[i]->m_IsGenericDefinition)
            continue;
        for (size_t j = i + 1; j < methods.size(); ++j)
        {
            if (!methods[j]->m_IsInflated && !methods[j]->m_IsGenericDefinition &&
                methods[j]->m_Name == methods[i]->m_Name && methods[j]->m_Parameters == methods[i]->m_Parameters)
                ReportRegistrationError(klass,
                                        "method " + methods[i]->m_Name + " is registered twice with one signature");
        }
    }
}
} // namespace

// Computes what depends on the parent and the registered members, so these must be set before the
// call. It also marks the class described for callers such as ArrayClassOf that come here
// directly.
void FinishClass(Class* klass)
{
    klass->m_Described = true;
    ReportDuplicateMethods(klass);
    Class* parent = klass->m_Parent;
    if (parent != nullptr)
    {
        EnsureDescribed(parent);
        klass->m_Ancestors = parent->m_Ancestors;
        // The class's own entries were added first and win; an inherited interface is copied, with
        // the parent's offset, only when the class has none.
        for (const InterfaceEntry& entry : parent->m_Interfaces)
        {
            if (klass->InterfaceOffset(entry.iface) < 0)
                klass->m_Interfaces.push_back(entry);
        }
        if (klass->m_Finalizer == nullptr)
            klass->m_Finalizer = parent->m_Finalizer;
    }
    // The list runs from the root to the class itself, which IsSubclassOf relies on: a class two
    // levels below the root has three entries and sits at index 2.
    klass->m_Ancestors.push_back(klass);
    if (klass->m_DeclaringClass != nullptr)
        klass->m_Flags = (klass->m_Flags & ~kTypeAttrPublic) | kTypeAttrNestedPublic;
    // Registered fields do not cover an array's elements or the object behind an interface, so
    // both stay scanned. A primitive keeps the flag it was given earlier.
    if (klass->m_IsInterface || klass->IsArray())
        klass->m_PointerFree = false;
    else if (!klass->m_IsPrimitive)
        klass->m_PointerFree = ComputePointerFree(klass);
    // With no static constructor here and the parent already done, there is nothing to run, so the
    // state can be final now. Otherwise it keeps its earlier value.
    if (klass->m_StaticConstructor == nullptr &&
        (parent == nullptr || parent->m_StaticState.load() == StaticState::kDone))
        klass->m_StaticState.store(StaticState::kDone, std::memory_order_release);
    SetTypeFullName(klass);
}

int32_t Class::InterfaceOffset(const Class* iface) const
{
    for (const InterfaceEntry& entry : m_Interfaces)
    {
        if (entry.iface == iface)
            return entry.offset;
    }
    return -1;
}

bool IsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces)
{
    if (klass == nullptr || base == nullptr)
        return false;
    if (klass == base)
        return true;
    uint32_t depth = static_cast<uint32_t>(base->m_Ancestors.size());
    // No walk is needed: base can only stand at index depth - 1 in the list of klass, so with base
    // at depth 2 entry 1 is compared. A depth of 0 means base has not been finished; skipping it
    // also keeps the index from wrapping.
    if (depth != 0 && klass->m_Ancestors.size() >= depth && klass->m_Ancestors[depth - 1] == base)
        return true;
    if (checkInterfaces && base->m_IsInterface)
        return klass->InterfaceOffset(base) != -1 ||
               std::any_of(klass->m_Interfaces.begin(), klass->m_Interfaces.end(),
                           [base](const InterfaceEntry& entry) { return IsSubclassOf(entry.iface, base, true); });
    return false;
}

// Builds names recursively: a nested class takes its prefix, namespace included, from the
// declaring class, as in A.Outer/Inner, and generic arguments follow in brackets. An array of rank
// 3 ends in [,,].
std::string ClassFullName(const Class* klass)
{
    if (klass == nullptr)
        return std::string();
    if (klass->IsArray())
    {
        std::string name = ClassFullName(klass->m_ElementClass);
        name += '[';
        name.append(static_cast<size_t>(klass->m_Rank - 1), ',');
        name += ']';
        return name;
    }
    std::string name;
    if (klass->m_DeclaringClass != nullptr)
        name = ClassFullName(klass->m_DeclaringClass) + "/";
    else if (!klass->m_Namespace.empty())
        name = klass->m_Namespace + ".";
    name += klass->m_Name;
    if (!klass->m_GenericArguments.empty())
    {
        name += '[';
        for (size_t i = 0; i < klass->m_GenericArguments.size(); ++i)
        {
            if (i != 0)
                name += ',';
            name += ClassFullName(klass->m_GenericArguments[i]);
        }
        name += ']';
    }
    return name;
}

Class* ArrayClassOf(Class* element, int32_t rank)
{
    if (element == nullptr || rank < 1 || rank > 4)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "ArrayClassOf: no array class for %s of rank %d",
                        element != nullptr ? element->m_Name.c_str() : "(null)", rank);
        return nullptr;
    }
    Class* klass = element->m_ArrayClasses[rank - 1].load(std::memory_order_acquire);
    if (klass != nullptr)
        return klass;
    RegistrationLock lock;
    // Another thread may have built the class between the first check and taking the lock. Without
    // this second look one element could get two array classes, and comparing them by pointer
    // would fail.
    klass = element->m_ArrayClasses[rank - 1].load(std::memory_order_acquire);
    if (klass != nullptr)
        return klass;
    std::string name = element->m_Name + "[" + std::string(static_cast<size_t>(rank - 1), ',') + "]";
    klass = NewClassRecord(element->m_Image, element->m_Namespace.c_str(), name.c_str());
    if (klass == nullptr)
        return nullptr;
    klass->m_Flags |= kTypeAttrSealed | kTypeAttrSerializable;
    klass->m_Parent = Corlib().array;
    klass->m_ElementClass = element;
    klass->m_Rank = rank;
    klass->m_InstanceSize = sizeof(System::Array);
    klass->m_ValueSize = sizeof(void*);
    klass->m_ElementSize = element->m_IsValueType ? element->m_ValueSize : static_cast<uint32_t>(sizeof(void*));
    klass->m_ConstructInPlace = rank == 1 && element->m_ConstructArray != nullptr ? element->m_ConstructArray
                                                                                  : &ConstructObjectAt<System::Array>;
    klass->m_ByValueType.code = rank == 1 ? kTypeSzArray : kTypeArray;
    klass->m_ByRefType.code = klass->m_ByValueType.code;
    FinishClass(klass);
    // Stored only after FinishClass, so the lock-free load above never returns a half-built class.
    element->m_ArrayClasses[rank - 1].store(klass, std::memory_order_release);
    return klass;
}

void ConstructBoxAt(void* memory)
{
    ::new (memory) BoxedValue();
}

Field* AddField(Class* klass, const char* name, Type* type, uint32_t flags, int32_t offset, uint32_t size,
                void* staticAddress)
{
    // The error is logged but the field is still added with a null type, so readers of m_Type must
    // check for null, as RefusalAt does.
    if (type == nullptr)
        ReportRegistrationError(klass, std::string("the type of field ") + name +
                                           " is not registered in a loaded script image");
    for (const Field* existing : klass->m_Fields)
    {
        if (existing->m_Name == name)
            ReportRegistrationError(klass, std::string("field ") + name + " is registered twice");
    }
    Field* field = new Field();
    field->m_Name = name;
    field->m_Parent = klass;
    field->m_Type = type;
    field->m_Flags = flags;
    field->m_Offset = offset;
    field->m_Size = size;
    field->m_StaticAddress = staticAddress;
    klass->m_Fields.push_back(field);
    return field;
}

Method* AddMethod(Class* klass, const char* name, uint32_t flags, std::vector<Type*>&& parameters, Type* result,
                  MethodInvoker invoker, DirectInvoker direct)
{
    if (invoker != nullptr) // generic method definitions carry no types
    {
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (parameters[i] == nullptr)
                ReportRegistrationError(klass, std::string("parameter ") + std::to_string(i + 1) + " of method " +
                                                   name +
                                                   " has a type that is not registered in a loaded script image");
        }
        if (result == nullptr)
            ReportRegistrationError(klass, std::string("the result of method ") + name +
                                               " has a type that is not registered in a loaded script image");
    }
    Method* method = new Method();
    method->m_Name = name;
    method->m_Class = klass;
    method->m_Flags = flags;
    method->m_Parameters = std::move(parameters);
    method->m_Return = result;
    method->m_Invoker = invoker;
    method->m_Direct = direct;
    klass->m_Methods.push_back(method);
    return method;
}

void AddInterface(Class* klass, Class* iface, int32_t offset)
{
    if (iface == nullptr)
    {
        ReportRegistrationError(klass, "an interface it implements is not registered in a loaded script image");
        return;
    }
    if (klass->InterfaceOffset(iface) < 0)
        klass->m_Interfaces.push_back(InterfaceEntry{iface, offset});
}

// Reporting does not stop the caller. The failed mark is set only while the image is loading, and
// it makes the outermost unlock skip that image's bindings.
void ReportRegistrationError(const Class* klass, const std::string& what)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Script class registration of %s failed: %s",
                    klass != nullptr ? ClassFullName(klass).c_str() : "(null)", what.c_str());
    if (klass != nullptr && klass->m_Image != nullptr && klass->m_Image->m_Loading)
        klass->m_Image->m_LoadFailed = true;
}

std::string CppTypeName(const char* mangledName)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangledName, nullptr, nullptr, &status);
    // Falls back to the mangled text when demangling fails. The string copies the characters, so
    // the buffer can be freed next; freeing null does nothing.
    std::string name = status == 0 && demangled != nullptr ? demangled : mangledName;
    std::free(demangled);
    return name;
}

void ReportUnboundType(const char* mangledName)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "The C++ type %s is not registered in a loaded script image",
                    CppTypeName(mangledName).c_str());
}

Class* ImageBuilder::AddGenericDefinition(const char* nameSpace, const char* name, int32_t arity, bool valueType)
{
    Class* klass = NewClassRecord(m_Image, nameSpace, name);
    if (klass == nullptr)
        return nullptr;
    m_Image->m_Classes.push_back(klass);
    klass->m_IsGenericDefinition = true;
    klass->m_GenericArity = arity;
    klass->m_IsValueType = valueType;
    klass->m_ByValueType.code = kTypeGenericInst;
    klass->m_ByRefType.code = kTypeGenericInst;
    klass->m_Parent = valueType ? ClassOf<System::ValueType>() : ClassOf<System::Object>();
    // With no describe callback, EnsureDescribed goes straight to FinishClass.
    klass->m_Describe = nullptr;
    return klass;
}
} // namespace ambrel
