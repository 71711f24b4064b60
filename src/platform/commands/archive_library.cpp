/*
 * Loads a shared library at run time and fills a table of function pointers from it, one per name
 * in the header's list. A table is handed out, and remembered under its file name, only when no
 * name was missing.
 */
#include "platform/commands/archive_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>

namespace tessaro::platform {

const ArchiveLibrary* archive_library(std::string* why, const char* file) {
    // Opened libraries are never closed: their functions stay valid for the whole run.
    static std::map<std::string, std::unique_ptr<ArchiveLibrary>> opened;
    if (auto found = opened.find(file); found != opened.end()) return found->second.get();
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read straight after the failure, since dlerror reports only the latest error and clears
        // it.
        const char* error = ::dlerror();
        if (why) *why = error ? error : std::string(file) + " cannot be opened";
        return nullptr;
    }
    auto library = std::make_unique<ArchiveLibrary>();
    const char* missing = nullptr;
// The first name not found is kept for the message; the lookups after it still run.
#define TESSARO_ARCHIVE_TAKE(name)                                                              \
    library->name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                \
    if (!library->name && !missing) missing = #name;
    TESSARO_ARCHIVE_FUNCTIONS(TESSARO_ARCHIVE_TAKE)
#undef TESSARO_ARCHIVE_TAKE
    if (missing) {
        ::dlclose(handle);
        if (why) *why = std::string(file) + " has no function " + missing;
        return nullptr;
    }
    return opened.emplace(file, std::move(library)).first->second.get();
}

}  // namespace tessaro::platform
