// Stack traces of script exceptions.
//
// Raising records only return addresses (backtrace), which is cheap enough to
// do on every raise; the text is made when a trace is first read. Names come
// from the dynamic linker for shared libraries and from the executable's own
// symbol table for the executable, which also names functions with internal
// linkage (most script code and the runtime are linked into the executable,
// whose exported symbols are few). Without symbols a frame prints as the
// module and offset.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/ambrel/ClassBinding.h"
#include "Platform/ambrel/RuntimeInternal.h"

namespace ambrel
{
namespace
{
constexpr int kMaxFrames = 64;
// Frames of RecordStackTrace and Throw, which every recorded trace starts with.
constexpr int kRecorderFrames = 2;

struct FunctionSymbol
{
    uintptr_t start; // address in the running process
    uintptr_t size;
    const char* name;
};

// The executable's function symbols, sorted by address; loaded on first use.
class ExecutableSymbols
{
public:
    static const ExecutableSymbols& Instance()
    {
        static ExecutableSymbols symbols;
        return symbols;
    }

    bool Contains(uintptr_t address) const
    {
        return std::any_of(m_Segments.begin(), m_Segments.end(),
                           [address](const auto& segment)
                           { return address >= segment.first && address < segment.second; });
    }

    const char* Find(uintptr_t address) const
    {
        auto after =
            std::upper_bound(m_Symbols.begin(), m_Symbols.end(), address,
                             [](uintptr_t value, const FunctionSymbol& symbol) { return value < symbol.start; });
        if (after == m_Symbols.begin())
            return nullptr;
        const FunctionSymbol& symbol = *(after - 1);
        return address < symbol.start + symbol.size ? symbol.name : nullptr;
    }

    uintptr_t Bias() const { return m_Bias; }

private:
    ExecutableSymbols()
    {
        dl_iterate_phdr(&ReadProgram, this);
        Load();
    }

    // The first object the loader reports is the executable.
    static int ReadProgram(dl_phdr_info* info, size_t, void* data)
    {
        ExecutableSymbols* self = static_cast<ExecutableSymbols*>(data);
        self->m_Bias = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const ElfW(Phdr)& header = info->dlpi_phdr[i];
            if (header.p_type == PT_LOAD)
                self->m_Segments.emplace_back(info->dlpi_addr + header.p_vaddr,
                                              info->dlpi_addr + header.p_vaddr + header.p_memsz);
        }
        return 1;
    }

    void Load()
    {
        int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return;
        struct stat status;
        void* mapping = MAP_FAILED;
        if (fstat(file, &status) == 0 && status.st_size > static_cast<off_t>(sizeof(ElfW(Ehdr))))
            mapping = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, file, 0);
        close(file);
        if (mapping == MAP_FAILED)
            return;
        // Kept mapped for the run: the symbol names point into it.
        const char* image = static_cast<const char*>(mapping);
        size_t imageSize = static_cast<size_t>(status.st_size);
        const ElfW(Ehdr)* header = reinterpret_cast<const ElfW(Ehdr)*>(image);
        if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
            header->e_shentsize != sizeof(ElfW(Shdr)) ||
            header->e_shoff + static_cast<size_t>(header->e_shnum) * sizeof(ElfW(Shdr)) > imageSize)
            return;
        uintptr_t bias = header->e_type == ET_DYN ? m_Bias : 0;
        const ElfW(Shdr)* sections = reinterpret_cast<const ElfW(Shdr)*>(image + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i)
        {
            const ElfW(Shdr)& table = sections[i];
            if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
                continue;
            const ElfW(Shdr)& strings = sections[table.sh_link];
            if (table.sh_offset + table.sh_size > imageSize || strings.sh_offset + strings.sh_size > imageSize)
                continue;
            const ElfW(Sym)* symbols = reinterpret_cast<const ElfW(Sym)*>(image + table.sh_offset);
            size_t count = table.sh_size / sizeof(ElfW(Sym));
            for (size_t s = 0; s < count; ++s)
            {
                const ElfW(Sym)& symbol = symbols[s];
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 || symbol.st_size == 0 ||
                    symbol.st_name >= strings.sh_size)
                    continue;
                const char* name = image + strings.sh_offset + symbol.st_name;
                m_Symbols.push_back({bias + symbol.st_value, symbol.st_size, name});
            }
        }
        std::sort(m_Symbols.begin(), m_Symbols.end(),
                  [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
    }

    uintptr_t m_Bias = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> m_Segments;
    std::vector<FunctionSymbol> m_Symbols;
};

std::string Demangle(const char* name)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (readable == nullptr)
        return name;
    std::string text = readable;
    std::free(readable);
    return text;
}

std::string Hex(uintptr_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%zx", static_cast<size_t>(value));
    return text;
}

// The function of a return address, or the module and offset when unnamed.
std::string DescribeFrame(uintptr_t returnAddress, bool& named)
{
    // A return address may already belong to the next function when the call
    // was the caller's last instruction.
    uintptr_t address = returnAddress - 1;
    const ExecutableSymbols& executable = ExecutableSymbols::Instance();
    named = true;
    if (executable.Contains(address))
    {
        if (const char* name = executable.Find(address))
            return Demangle(name);
        named = false;
        return "(executable)+" + Hex(address - executable.Bias());
    }
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    if (dladdr1(reinterpret_cast<void*>(address), &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) != 0)
    {
        uintptr_t start = reinterpret_cast<uintptr_t>(info.dli_saddr);
        if (info.dli_sname != nullptr && symbol != nullptr && address >= start && address < start + symbol->st_size)
            return Demangle(info.dli_sname);
        named = false;
        const char* module = info.dli_fname != nullptr ? std::strrchr(info.dli_fname, '/') : nullptr;
        module = module != nullptr ? module + 1 : (info.dli_fname != nullptr ? info.dli_fname : "?");
        return std::string(module) + "+" + Hex(address - reinterpret_cast<uintptr_t>(info.dli_fbase));
    }
    named = false;
    return Hex(address);
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The function's qualified name without the return type the demangler puts
// before the name of a function template's instance ("System::Object*
// ambrel::MethodThunk<&C::M>::Call<0ul>(...)"): the name starts after the
// last space outside brackets before the parameter list.
std::string QualifiedName(const std::string& name)
{
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
    {
        char c = name[i];
        if (c == '<' || c == '[')
            ++depth;
        else if ((c == '>' || c == ']') && depth > 0)
            --depth;
        else if (c == '(' && depth == 0)
            break;
        else if (c == ' ' && depth == 0)
            start = i + 1;
    }
    return name.substr(start);
}

// The raise helpers and checks that run between the raising code and Throw.
bool IsRaiseMachinery(const std::string& name)
{
    return StartsWith(name, "ambrel::") || StartsWith(name, "void Raise<") || StartsWith(name, "Raise<") ||
           StartsWith(name, "Ref<") || StartsWith(name, "Array<") || StartsWith(name, "RuntimeApiRaiseException(");
}

// The frame through which the runtime entered script code ends the trace.
// An invocation thunk names the method it calls ("ambrel::MethodThunk<&C::M>"),
// which the optimiser may have merged into it; that name is kept. Unoptimised,
// the thunk's call helper is a frame of its own, named with its return type.
bool IsRuntimeEntry(const std::string& frame, std::string& enteredMethod)
{
    std::string name = QualifiedName(frame);
    if (!StartsWith(name, "ambrel::") && !StartsWith(name, "RuntimeApi"))
        return false;
    const char* thunk = "ambrel::MethodThunk<&";
    if (StartsWith(name, thunk))
    {
        size_t end = name.find(">::", std::strlen(thunk));
        if (end != std::string::npos)
            enteredMethod = name.substr(std::strlen(thunk), end - std::strlen(thunk));
    }
    return true;
}
} // namespace

__attribute__((noinline)) void RecordStackTrace(System::Exception* exception)
{
    void* frames[kMaxFrames + kRecorderFrames];
    int count = backtrace(frames, kMaxFrames + kRecorderFrames) - kRecorderFrames;
    if (count <= 0)
        return;
    try
    {
        ::Array<int64_t>* addresses =
            static_cast<::Array<int64_t>*>(AllocateArray(ClassOf<int64_t>(), static_cast<uintptr_t>(count)));
        for (int i = 0; i < count; ++i)
            addresses->begin()[i] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(frames[i + kRecorderFrames]));
        exception->_stackTraceAddresses = addresses;
        exception->_stackTrace = nullptr;
    }
    catch (...)
    {
        // Without memory for the addresses the exception keeps its old trace.
    }
}

std::string SymbolizeStackTrace(const int64_t* addresses, size_t count)
{
    std::string text;
    bool inScript = false;
    for (size_t i = 0; i < count; ++i)
    {
        bool named = false;
        std::string name = DescribeFrame(static_cast<uintptr_t>(addresses[i]), named);
        if (!inScript && named && IsRaiseMachinery(name))
            continue;
        std::string enteredMethod;
        if (inScript && named && IsRuntimeEntry(name, enteredMethod))
        {
            if (!enteredMethod.empty() && text.find("  at " + enteredMethod + "(") == std::string::npos)
                text += "  at " + enteredMethod + "\n";
            break;
        }
        inScript = true;
        text += "  at " + name + "\n";
    }
    return text;
}
} // namespace ambrel
