// Start-up, the root domain, registered images and their assemblies, and the
// domain's unhandled-exception handlers.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/CorlibImage.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, while Clang answers through
// __has_feature, so both routes lead to the same macro.
#define AMBREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test sits in its own nested #if because a preprocessor without __has_feature could not parse
// the call, even behind a defined() check on the same line.
#define AMBREL_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(AMBREL_ADDRESS_SANITIZER)
// The sanitizer runtime's switch for moving instrumented locals to heap-backed
// "fake" frames (ASAN_OPTIONS detect_stack_use_after_return).
extern "C" int __asan_option_detect_stack_use_after_return;
#endif

namespace ambrel
{
namespace
{
// The collector finds live script objects by scanning thread stacks; locals the
// sanitizer moved to its fake frames are not on any stack it scans, so objects
// held only there would be collected while in use.
bool LocalsLiveOffTheStack()
{
#if defined(AMBREL_ADDRESS_SANITIZER)
    // Read at run time, since ASAN_OPTIONS can turn the option on or off for the same binary.
    return __asan_option_detect_stack_use_after_return != 0;
#else
    return false;
#endif
}

// Set with release order only after the domain and the class library are in place, so a thread
// that reads true with acquire order also sees both.
std::atomic<bool> s_Running{false};
// Tells "stopped" from "not started yet", as s_Running is false in both. It is never cleared,
// which makes a shutdown final.
bool s_ShutDown = false;
Domain* s_Domain = nullptr;
// The registered assemblies, owned here until the process ends (their images
// and classes, which script objects point at, are never freed). Guarded by the
// registration lock.
std::vector<std::unique_ptr<Assembly>> s_Assemblies;
Image* s_CorlibImage = nullptr;
CorlibClasses s_CorlibClasses;
std::vector<std::string> s_CommandLine;
std::atomic<ImageLoadedHook> s_ImageLoadedHook{nullptr};

constexpr const char* kCorlibAssembly = "mscorlib.dll";

// Brings the spellings of an assembly to one key: "Managed/Game", "Game" and "Game.dll" all become
// "Game.dll". The suffix test is case-sensitive, so "Game.DLL" becomes "Game.DLL.dll".
std::string AssemblyNameOf(const char* name)
{
    std::string text = name;
    size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos)
        text.erase(0, slash + 1);
    // The length is tested first because size() - 4 would wrap round for a shorter name.
    if (text.size() < 4 || text.compare(text.size() - 4, 4, ".dll") != 0)
        text += ".dll";
    return text;
}

// Compares exactly, so the name needs its ".dll" and no directory; AssemblyNameOf gives that form.
// The caller holds the registration lock.
Assembly* FindAssembly(const std::string& assemblyName)
{
    for (const std::unique_ptr<Assembly>& assembly : s_Assemblies)
    {
        if (assembly->assemblyName == assemblyName)
            return assembly.get();
    }
    return nullptr;
}

bool IsTopLevelClassNamed(const Class* klass, const char* nameSpace, const char* name)
{
    return klass->m_DeclaringClass == nullptr && klass->m_Name == name && klass->m_Namespace == nameSpace;
}

// The first top-level class of that name in declaration order. The start-up
// looks up hundreds of script classes, most of them in images of thousands.
Class* FindTopLevelClass(Image* image, const char* nameSpace, const char* name)
{
    // The index is used only while it covers every class of the image. If 500 classes were indexed
    // and one more is added, the counts differ and the lookup falls back to the scan, which still
    // finds the new class.
    const size_t indexed = image->m_IndexedClasses;
    if (indexed != 0 && indexed == image->m_Classes.size())
    {
        const auto found = image->m_TopLevelByName.find(std::string_view(name));
        if (found == image->m_TopLevelByName.end())
            return nullptr;
        // Classes with the same short name in different namespaces share a bucket. It keeps
        // declaration order, so the first match here is the one the scan below would return.
        for (Class* klass : found->second)
        {
            if (IsTopLevelClassNamed(klass, nameSpace, name))
                return klass;
        }
        return nullptr;
    }
    for (Class* klass : image->m_Classes)
    {
        if (IsTopLevelClassNamed(klass, nameSpace, name))
            return klass;
    }
    return nullptr;
}

// Nested classes are left out, since they are reached through their declaring class. The keys are
// views of the classes' own names, so m_Name must not change once this has run.
void IndexTopLevelClasses(Image* image)
{
    image->m_TopLevelByName.clear();
    for (Class* klass : image->m_Classes)
    {
        if (klass->m_DeclaringClass == nullptr)
            image->m_TopLevelByName[std::string_view(klass->m_Name)].push_back(klass);
    }
    // Stored last, because a count equal to the number of classes is what switches
    // FindTopLevelClass over to the index.
    image->m_IndexedClasses = image->m_Classes.size();
}

// Runs before the class library is indexed, so these lookups scan the class list. A class that is
// not found leaves its entry null.
void FillCorlibClasses(Image* image)
{
    s_CorlibClasses.object = FindTopLevelClass(image, "System", "Object");
    s_CorlibClasses.valueType = FindTopLevelClass(image, "System", "ValueType");
    s_CorlibClasses.enumClass = FindTopLevelClass(image, "System", "Enum");
    s_CorlibClasses.string = FindTopLevelClass(image, "System", "String");
    s_CorlibClasses.array = FindTopLevelClass(image, "System", "Array");
    s_CorlibClasses.exception = FindTopLevelClass(image, "System", "Exception");
    s_CorlibClasses.type = FindTopLevelClass(image, "System", "Type");
    s_CorlibClasses.voidClass = FindTopLevelClass(image, "System", "Void");
}
} // namespace

CorlibClasses& Corlib()
{
    return s_CorlibClasses;
}

bool RuntimeIsRunning()
{
    return s_Running.load(std::memory_order_acquire);
}

Domain* RootDomain()
{
    return s_Domain;
}

namespace
{
// The declaring class is part of the key, so two nested classes called Item under different outer
// classes do not clash. Each repeat after the first is reported.
void ReportDuplicateClasses(const Image* image)
{
    std::set<std::tuple<const Class*, std::string, std::string>> seen;
    for (const Class* klass : image->m_Classes)
    {
        if (!seen.emplace(klass->m_DeclaringClass, klass->m_Namespace, klass->m_Name).second)
            ReportRegistrationError(klass, "the image declares the class twice");
    }
}
} // namespace

// Loads at most once: later calls return the same image, or null once a load has failed. Apart
// from the early returns, the order is describe the image, describe its classes, check for
// failure, index, then call the hook.
Image* LoadImage(Assembly* assembly)
{
    if (assembly->image != nullptr)
        return assembly->image;
    if (assembly->loadFailed)
        return nullptr;
    Image* image = new Image();
    image->m_AssemblyName = assembly->assemblyName;
    // Cuts the four characters of ".dll", so "VeltoEngine.dll" gives "VeltoEngine". The assembly
    // names stored in this file end that way, so the subtraction cannot wrap.
    image->m_Name = assembly->assemblyName.substr(0, assembly->assemblyName.size() - 4);
    image->m_Loading = true;
    // Published before describing starts, so a nested LoadImage of the same assembly gets this
    // unfinished image instead of recursing without end.
    assembly->image = image;
    ImageBuilder builder(image);
    assembly->describe(builder);
    // The well-known classes are filled in before any class is described in full, so code that
    // asks Corlib() during the loop below finds them.
    if (assembly->assemblyName == kCorlibAssembly)
    {
        s_CorlibImage = image;
        FillCorlibClasses(image);
    }
    // Describing may register generic instances; they do not join the image.
    std::vector<Class*> classes = image->m_Classes;
    for (Class* klass : classes)
        EnsureDescribed(klass);
    ReportDuplicateClasses(image);
    image->m_Loading = false;
    if (image->m_LoadFailed)
    {
        // The records stay (the arena never frees) but are never bound: the
        // failure skips their publication, and the image is not loaded again.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "The script image %s failed to load: some of its classes could not be registered",
                        assembly->assemblyName.c_str());
        assembly->image = nullptr;
        assembly->loadFailed = true;
        return nullptr;
    }
    // Indexing comes before the hook, so lookups the hook makes in the new image are already fast.
    // The hook runs under the caller's registration lock, and for the class library it runs before
    // RuntimeIsRunning() turns true.
    IndexTopLevelClasses(image);
    if (const ImageLoadedHook hook = s_ImageLoadedHook.load(std::memory_order_acquire))
        hook(image);
    return image;
}

// Loads the image on demand. The assembly name is not normalised here, so it must be given as
// registered, with ".dll".
Class* FindGenericDefinition(const char* assemblyName, const char* nameSpace, const char* name)
{
    RegistrationLock lock;
    Assembly* assembly = FindAssembly(assemblyName);
    Image* image = assembly != nullptr ? LoadImage(assembly) : nullptr;
    Class* klass = image != nullptr ? FindTopLevelClass(image, nameSpace, name) : nullptr;
    // An ordinary class of that name counts as a miss too; an unknown assembly, a failed load and
    // a missing class all end in this one message.
    if (klass == nullptr || !klass->m_IsGenericDefinition)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "No generic type definition %s.%s in %s", nameSpace, name,
                        assemblyName);
        return nullptr;
    }
    return klass;
}

// With an exception out, the caller takes over and neither the handlers nor the log hear of it.
// Otherwise the handlers run first and the log line follows, even when no handler is installed.
void DeliverException(System::Exception* exception, System::Object** exceptionOut)
{
    if (exceptionOut != nullptr)
    {
        *exceptionOut = exception;
        return;
    }
    RuntimeApiUnhandledException(exception);
    std::string text = exception != nullptr ? ClassFullName(exception->GetClass()) : std::string("(null)");
    if (exception != nullptr && exception->_message.Get() != nullptr)
        text += ": " + exception->_message.Get()->ToUtf8();
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unhandled script exception: %s", text.c_str());
}
} // namespace ambrel

using namespace ambrel;

// Replaces any earlier command line with copies. A null argument becomes an empty string, so the
// later ones keep their positions.
void RuntimeApiSetCommandLine(int argc, const char* const* argv)
{
    s_CommandLine.clear();
    for (int i = 0; i < argc; ++i)
        s_CommandLine.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

// While the runtime runs, a further call returns the existing domain and ignores the new name. The
// collector starts before the thread is attached and the class library is loaded, and the
// preallocated exceptions come last because they are script objects of class library classes.
Domain* RuntimeApiInit(const char* rootDomainName)
{
    if (s_Running.load(std::memory_order_acquire))
        return s_Domain;
    if (s_ShutDown)
    {
        VELTO_LOG_ERROR("RuntimeApiInit: the script runtime cannot start again after shutdown");
        return nullptr;
    }
    // Checked before anything is started, so a refusal leaves nothing to undo.
    if (LocalsLiveOffTheStack())
    {
        VELTO_LOG_ERROR("RuntimeApiInit: the script runtime cannot start with AddressSanitizer's "
                        "detect_stack_use_after_return on: the collector does not scan the sanitizer's fake stack "
                        "frames and would free script objects still in use. Run with "
                        "ASAN_OPTIONS=detect_stack_use_after_return=0");
        return nullptr;
    }
    StartCollector();
    AttachInitialThread();
    StartHandleTables();
    s_Domain = new Domain();
    s_Domain->name = rootDomainName != nullptr ? rootDomainName : "";
    {
        RegistrationLock lock;
        // A record may exist already if an image was registered under this name; it is reused, and
        // its describing function is replaced below.
        Assembly* corlib = FindAssembly(kCorlibAssembly);
        if (corlib == nullptr)
        {
            corlib = s_Assemblies.emplace_back(std::make_unique<Assembly>()).get();
            corlib->assemblyName = kCorlibAssembly;
        }
        corlib->describe = &DescribeCorlibImage;
        LoadImage(corlib);
    }
    s_Running.store(true, std::memory_order_release);
    PreallocatedOutOfMemory();
    PreallocateRefusalExceptions();
    return s_Domain;
}

// Does nothing unless the runtime is running, so a second call is harmless.
void RuntimeApiShutdown()
{
    if (!s_Running.load(std::memory_order_acquire))
        return;
    // Script objects that nothing holds any more may own engine records that
    // only their finalisers free (a curve's keys, a coroutine's record): the
    // heap is collected and finalised until a round finds nothing more, so
    // those records do not outlive the runtime. A finaliser may drop the last
    // hold on further objects, hence the rounds; they are bounded because the
    // collector scans conservatively and may keep finding one more.
    constexpr int kShutdownCollections = 8;
    // Finalises what earlier collections had already queued, before the first round adds more.
    RuntimeDrainFinalizers();
    for (int round = 0; round < kShutdownCollections; ++round)
    {
        RuntimeApiGcCollect(0);
        // If finalising A releases B, and B releases C, rounds one to three run one finaliser each
        // and the fourth finds none and stops.
        if (RuntimeDrainFinalizers() == 0)
            break;
    }
    // What is still reachable now stays so until the process ends.
    ShowLiveObjectsToLeakChecker();
    // Cleared only after the rounds, so finalisers still see a running runtime. The domain is
    // kept, and RuntimeApiDomainGet goes on returning it.
    s_Running.store(false, std::memory_order_release);
    s_ShutDown = true;
}

Domain* RuntimeApiDomainGet()
{
    return s_Domain;
}

const char* RuntimeApiDomainGetName(Domain* domain)
{
    return domain != nullptr ? domain->name.c_str() : "";
}

// There is one hook at a time: a new one replaces the old, and null removes it. Images loaded
// earlier are not reported to it.
void RuntimeApiSetImageLoadedHook(ImageLoadedHook hook)
{
    s_ImageLoadedHook.store(hook, std::memory_order_release);
}

// Only records the describing function; the image is built when it is first opened or searched for
// a generic definition. Until then, registering the same name again replaces the function.
bool RuntimeRegisterImage(const char* assemblyName, ImageDescribeFunction describe)
{
    if (assemblyName == nullptr || describe == nullptr)
    {
        VELTO_LOG_ERROR("RuntimeRegisterImage: a name and a describing function are required");
        return false;
    }
    // Held across both the search and the insertion, so two threads registering one name cannot
    // create two records.
    RegistrationLock lock;
    std::string name = AssemblyNameOf(assemblyName);
    Assembly* assembly = FindAssembly(name);
    if (assembly != nullptr && assembly->image != nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "RuntimeRegisterImage: %s is already loaded", name.c_str());
        return false;
    }
    if (assembly == nullptr)
    {
        // Each record is allocated on its own, so Assembly pointers handed out earlier stay valid
        // when the vector grows.
        assembly = s_Assemblies.emplace_back(std::make_unique<Assembly>()).get();
        assembly->assemblyName = name;
    }
    assembly->describe = describe;
    return true;
}

// Meant to be called with 0, 1, 2 and so on until it returns null. The name stays valid after the
// lock is released, because records are never removed.
const char* RuntimeApiRegisteredAssemblyName(size_t index)
{
    RegistrationLock lock;
    for (const std::unique_ptr<Assembly>& assembly : s_Assemblies)
    {
        // Skipped records do not use up an index: with mscorlib.dll, A.dll and B.dll registered,
        // index 1 passes the first, drops to 0 at A.dll and returns B.dll.
        if (assembly->describe == nullptr || assembly->assemblyName == kCorlibAssembly)
            continue;
        if (index == 0)
            return assembly->assemblyName.c_str();
        --index;
    }
    return nullptr;
}

// This is where a registered image is normally loaded. Null covers an unregistered name as well as
// a failed load, and opening again returns the same assembly.
Assembly* RuntimeApiDomainAssemblyOpen(Domain* /*domain*/, const char* name)
{
    if (name == nullptr)
        return nullptr;
    RegistrationLock lock;
    Assembly* assembly = FindAssembly(AssemblyNameOf(name));
    if (assembly == nullptr || assembly->describe == nullptr)
        return nullptr;
    return LoadImage(assembly) != nullptr ? assembly : nullptr;
}

Image* RuntimeApiAssemblyGetImage(Assembly* assembly)
{
    return assembly != nullptr ? assembly->image : nullptr;
}

Image* RuntimeApiGetCorlib()
{
    return s_CorlibImage;
}

const char* RuntimeApiImageGetName(Image* image)
{
    return image != nullptr ? image->m_Name.c_str() : "";
}

const char* RuntimeApiImageGetAssemblyName(Image* image)
{
    return image != nullptr ? image->m_AssemblyName.c_str() : "";
}

// A nested class is written with slashes, and the namespace applies to the outermost class only.
// For "Tower/State/Idle", Tower is looked up in the image, State among its nested types, and Idle
// among those of State.
Class* RuntimeApiClassFromName(Image* image, const char* nameSpace, const char* name)
{
    if (image == nullptr || nameSpace == nullptr || name == nullptr)
        return nullptr;
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return FindTopLevelClass(image, nameSpace, name);
    Class* klass = FindTopLevelClass(image, nameSpace, std::string(name, slash).c_str());
    // Ends when a part is not found, which gives null, or when no slash is left, which means klass
    // is the last part named.
    while (klass != nullptr && slash != nullptr)
    {
        const char* part = slash + 1;
        slash = std::strchr(part, '/');
        std::string partName = slash != nullptr ? std::string(part, slash) : std::string(part);
        Class* nested = nullptr;
        for (Class* candidate : klass->m_NestedTypes)
        {
            if (candidate->m_Name == partName)
                nested = candidate;
        }
        klass = nested;
    }
    return klass;
}

// A handler is identified together with its user data, so one function may be installed several
// times with different data. Handlers are called in the order they were installed.
void RuntimeApiDomainAddUnhandledExceptionHandler(Domain* domain, UnhandledExceptionHandler handler, void* userData)
{
    if (domain == nullptr || handler == nullptr)
        return;
    std::lock_guard<std::mutex> lock(domain->handlerMutex);
    // The script manager installs its catcher each time it opens its images
    // (a tool that switches images opens them again): one report each.
    for (const auto& installed : domain->unhandledHandlers)
        if (installed.first == handler && installed.second == userData)
            return;
    domain->unhandledHandlers.emplace_back(handler, userData);
}

void RuntimeApiUnhandledException(System::Object* exception)
{
    if (s_Domain == nullptr)
        return;
    // The list is copied so that handlers run without the mutex. A handler that installs another
    // would otherwise deadlock on it; the newcomer is called from the next exception on.
    std::vector<std::pair<UnhandledExceptionHandler, void*>> handlers;
    {
        std::lock_guard<std::mutex> lock(s_Domain->handlerMutex);
        handlers = s_Domain->unhandledHandlers;
    }
    for (auto& handler : handlers)
    {
        // Each handler has its own try block, so one that throws does not keep the rest from being
        // called, and nothing it throws reaches the caller.
        try
        {
            handler.first(exception, handler.second);
        }
        catch (...)
        {
            VELTO_LOG_ERROR("An unhandled-exception handler raised an exception; it was dropped");
        }
    }
}
