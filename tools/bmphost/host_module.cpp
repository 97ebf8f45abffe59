// SPDX-License-Identifier: MIT
// host_module.cpp - loads the module at run time, as a host application
// does: by name, beside the program first, then beside the platform layer,
// then through the system's library search; every export is resolved by its
// undecorated name. Nothing here knows the module's internals; a missing
// export is left null.
#include "host_module.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#endif

namespace {

#ifdef _WIN32
void* openLibrary(const std::string& path, std::string& why)
{
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) why = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

#else
void* openLibrary(const std::string& path, std::string& why)
{
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* text = dlerror();
        why = text ? text : "dlopen failed";
    }
    return h;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

std::string programFolder()
{
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return std::string();
    std::string path(buffer, size_t(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder of the platform layer this host runs on (libbmpplatform.so.1),
// where an installed tree keeps the module too.
std::string platformFolder()
{
    Dl_info where{};
    void* probe = reinterpret_cast<void*>(&GlobalAlloc);
    if (dladdr(probe, &where) == 0 || !where.dli_fname) return std::string();
    std::string path = where.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool fileIsThere(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}
#endif

// A data pointer from the loader turned into a function pointer of the
// export's declared type.
template <typename Fn>
void resolve(void* library, const char* name, Fn& fn)
{
    void* symbol = findSymbol(library, name);
    static_assert(sizeof(Fn) == sizeof(void*), "function and data pointers have one size");
    __builtin_memcpy(&fn, &symbol, sizeof fn);
}

}  // namespace

const char* moduleFileName()
{
    return BMP_MODULE_NAME;
}

bool loadHostModule(const std::string& path, HostModule& module, std::string& why)
{
    std::string target = path;
    if (target.empty()) {
#ifdef _WIN32
        // LoadLibraryA looks in the program's folder first by itself.
        target = moduleFileName();
#else
        // Beside the program (a build tree), beside the platform layer (an
        // installed tree: lib/ next to bin/), else the system's search.
        const std::string besideProgram = programFolder() + moduleFileName();
        const std::string besidePlatform = platformFolder() + moduleFileName();
        if (fileIsThere(besideProgram)) target = besideProgram;
        else if (!platformFolder().empty() && fileIsThere(besidePlatform)) target = besidePlatform;
        else target = moduleFileName();
#endif
    }
    module.library = openLibrary(target, why);
    if (!module.library) return false;
    module.file = target;
    resolve(module.library, "LibMain", module.libMain);
    resolve(module.library, "GETBITMAPVALID", module.getBitmapValid);
    resolve(module.library, "GETBITMAPINFO", module.getBitmapInfo);
    resolve(module.library, "READBITMAP", module.readBitmap);
    resolve(module.library, "GETWRITERCAPABILITY", module.getWriterCapability);
    resolve(module.library, "WRITEBITMAP", module.writeBitmap);
    resolve(module.library, "zeroimage", module.zeroImage);
    if (module.libMain) module.libMain(static_cast<HINSTANCE>(module.library));
    return true;
}

void unloadHostModule(HostModule& module)
{
    if (!module.library) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(module.library));
#else
    dlclose(module.library);
#endif
    module = HostModule();
}
