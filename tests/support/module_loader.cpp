// SPDX-License-Identifier: MIT
// module_loader.cpp - the built module, loaded the way a host loads it: by
// the name hosts load it by (BMP_MODULE_NAME: libbmp.so.1, bmp.dll), from
// the program's own folder (dlopen with RTLD_NOW, or LoadLibraryA), exports
// resolved by name; once per test program, or per ModuleLoad object, which
// unloads it again. A missing export leaves its pointer null for the test to
// check; only a module that loadedModule() cannot load at all fails the
// calling test.
#include "support/module_loader.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

struct LoadedLibrary {
    void* handle = nullptr;
    std::string path;
    std::string error;
};

LoadedLibrary openModule()
{
    LoadedLibrary l;
    l.path = programDirectory() + BMP_MODULE_NAME;
#ifdef _WIN32
    l.handle = reinterpret_cast<void*>(LoadLibraryA(l.path.c_str()));
    if (l.handle == nullptr) l.error = "LoadLibraryA error " + std::to_string(GetLastError());
#else
    l.handle = dlopen(l.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (l.handle == nullptr) {
        const char* e = dlerror();
        l.error = e != nullptr ? e : "dlopen failed";
    }
#endif
    return l;
}

bool closeModule(void* handle)
{
#ifdef _WIN32
    return FreeLibrary(static_cast<HMODULE>(handle)) != 0;
#else
    return dlclose(handle) == 0;
#endif
}

const LoadedLibrary& library()
{
    static const LoadedLibrary loaded = openModule();
    return loaded;
}

void* lookUp(void* handle, const char* name)
{
    if (handle == nullptr) return nullptr;
#ifdef _WIN32
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(handle), name);
    void* p = nullptr;
    static_assert(sizeof p == sizeof proc, "code and data addresses are both 32-bit");
    std::memcpy(&p, &proc, sizeof p);
    return p;
#else
    return dlsym(handle, name);
#endif
}

// Function pointers from the untyped addresses, without a function-type cast.
template <typename Fn>
void resolve(Fn& out, void* handle, const char* name)
{
    void* p = lookUp(handle, name);
    static_assert(sizeof out == sizeof p, "code and data addresses are both 32-bit");
    std::memcpy(&out, &p, sizeof out);
}

ModuleExports resolveAll(void* h)
{
    ModuleExports e;
    resolve(e.LibMain, h, "LibMain");
    resolve(e.GETBITMAPVALID, h, "GETBITMAPVALID");
    resolve(e.GETBITMAPINFO, h, "GETBITMAPINFO");
    resolve(e.READBITMAP, h, "READBITMAP");
    resolve(e.GETWRITERCAPABILITY, h, "GETWRITERCAPABILITY");
    resolve(e.WRITEBITMAP, h, "WRITEBITMAP");
    resolve(e.zeroimage, h, "zeroimage");
    return e;
}

}  // namespace

const ModuleExports& loadedModule()
{
    static const ModuleExports exports = resolveAll(library().handle);
    if (library().handle == nullptr)
        ADD_FAILURE() << "cannot load the module " << library().path << ": " << library().error;
    return exports;
}

ModuleLoad::ModuleLoad()
{
    LoadedLibrary l = openModule();
    handle_ = l.handle;
    if (handle_ == nullptr) error_ = "cannot load the module " + l.path + ": " + l.error;
    exports_ = resolveAll(handle_);
}

ModuleLoad::~ModuleLoad()
{
    if (handle_ != nullptr) unload();
}

bool ModuleLoad::unload()
{
    if (handle_ == nullptr) return false;
    const bool closed = closeModule(handle_);
    handle_ = nullptr;
    exports_ = ModuleExports{};
    return closed;
}

void* moduleSymbol(const char* name) { return lookUp(library().handle, name); }

void* moduleOrdinal(unsigned ordinal)
{
#ifdef _WIN32
    void* h = library().handle;
    if (h == nullptr) return nullptr;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(h), MAKEINTRESOURCEA(ordinal));
    void* p = nullptr;
    std::memcpy(&p, &proc, sizeof p);
    return p;
#else
    (void)ordinal;
    return nullptr;
#endif
}

std::string programDirectory()
{
#ifdef _WIN32
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string exe(buf, n);
    const size_t cut = exe.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".\\") : exe.substr(0, cut + 1);
#else
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, size_t(n));
    const size_t cut = exe.rfind('/');
    return cut == std::string::npos ? std::string("./") : exe.substr(0, cut + 1);
#endif
}
