/*
 * Keeps a mutex-guarded, process-wide table of built-in modules by name, starting with the common
 * controls library. Load hands out a copy of a module's exports, so a later Replace does not
 * change a module already loaded. Replace swaps or removes an entry and returns the one it
 * displaced.
 */
#include "platform/module_registry.h"

#include <QtGlobal>
#include <mutex>

namespace platform {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ModuleExports, std::less<>> modules{
        {"comctl32.dll", ModuleRegistry::CommonControls()}};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The toolkit's version at run time ("6.4.2"): the library actually loaded.
void ToolkitVersion(std::uint32_t& major, std::uint32_t& minor) {
    major = minor = 0;
    // Digits are read up to the first dot, then up to the next non-digit: "6.4.2" gives major 6
    // and minor 4, while a string without a dot leaves minor at 0.
    const char* p = qVersion();
    while (*p >= '0' && *p <= '9') major = major * 10 + std::uint32_t(*p++ - '0');
    if (*p == '.') ++p;
    while (*p >= '0' && *p <= '9') minor = minor * 10 + std::uint32_t(*p++ - '0');
}

}  // namespace

ModuleExports ModuleRegistry::CommonControls() {
    return {{"DllGetVersion", [](DllVersionInfo& info) {
                 ToolkitVersion(info.dwMajorVersion, info.dwMinorVersion);
                 info.dwBuildNumber = 0;
                 return S_OK;
             }}};
}

std::optional<ModuleExports> ModuleRegistry::Load(std::string_view name) {
    Registry& r = TheRegistry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.modules.find(name);
    if (it == r.modules.end()) return std::nullopt;
    return it->second;
}

const VersionExport* ModuleRegistry::FindExport(const ModuleExports& module,
                                                std::string_view name) {
    const auto it = module.find(name);
    // A name present with an empty function counts as missing, so callers never call an empty
    // std::function.
    return it == module.end() || !it->second ? nullptr : &it->second;
}

std::optional<ModuleExports> ModuleRegistry::Replace(const std::string& name,
                                                     std::optional<ModuleExports> module) {
    Registry& r = TheRegistry();
    const std::lock_guard lock(r.mutex);
    std::optional<ModuleExports> previous;
    if (auto it = r.modules.find(name); it != r.modules.end()) {
        previous = std::move(it->second);
        r.modules.erase(it);
    }
    if (module) r.modules.emplace(name, std::move(*module));
    return previous;
}

}  // namespace platform
