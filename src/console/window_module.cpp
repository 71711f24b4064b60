/*
 * Finds the window back end's shared library at run time, opens it and checks that it fits this
 * program. Candidate paths are built from the running executable's directory, and the first that
 * exists is opened; its entry function returns a table that is accepted only if interface and
 * version both match. The accepted table is kept for later calls, while a failure is not
 * remembered, so the next call searches again.
 */
#include "console/window_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#ifndef TESSARO_MODULES_FROM_BIN
#define TESSARO_MODULES_FROM_BIN "../lib/tessaro"
#endif

namespace tessaro::console {

namespace {

std::string program_directory() {
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return ".";
    // readlink adds no terminator; its count gives the length.
    exe.resize(static_cast<std::size_t>(n));
    return std::filesystem::path(exe).parent_path().string();
}

}  // namespace

std::vector<std::string> window_module_places(const std::string& program_dir,
                                              std::string_view installed) {
    const std::filesystem::path dir(program_dir);
    // Joining an absolute `installed` drops `dir` altogether.
    return {(dir / kWindowModuleFile).lexically_normal().string(),
            (dir / installed / kWindowModuleFile).lexically_normal().string()};
}

const WindowModule* load_window_module(std::string_view version, std::string* error) {
    static const WindowModule* loaded = nullptr;
    if (loaded) return loaded;
    const std::vector<std::string> places =
        window_module_places(program_directory(), TESSARO_MODULES_FROM_BIN);
    const std::string* found = nullptr;
    for (const std::string& p : places) {
        // Only existence is tested: a file here that fails to load ends the attempt, without
        // trying the next place.
        if (::access(p.c_str(), F_OK) == 0) {
            found = &p;
            break;
        }
    }
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (!found)
        return fail("the window needs the tessaro window module (missing: " + places.back() + ")");
    void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = ::dlerror();
        const std::string why = e ? e : "unknown error";
        // The module itself is there: most often it is a library it needs that is not.
        const bool theirs = why.rfind(*found, 0) != 0;
        return fail("the window module " + *found + " cannot be loaded: " + why +
                    (theirs ? " (the window needs SDL2 and libvterm: the libsdl2-2.0-0 and "
                              "libvterm0 packages)"
                            : ""));
    }
    using Entry = const WindowModule* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kWindowModuleEntry));
    const WindowModule* module = entry ? entry() : nullptr;
    if (!module || module->interface != kWindowModuleInterface || !module->version ||
        module->version != version) {
        // Copied before dlclose, because the version text lies in the module's own memory.
        const std::string built = module && module->version ? module->version : "?";
        ::dlclose(handle);
        return fail("the window module " + *found + " belongs to another build of tessaro (" +
                    built + "), not to this one (" + std::string(version) + ")");
    }
    // The handle stays open from here on, which keeps the table and its function pointers valid.
    loaded = module;
    return loaded;
}

}  // namespace tessaro::console
