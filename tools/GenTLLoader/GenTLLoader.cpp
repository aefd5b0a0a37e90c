#include "GenTLLoader.h"

#include <dlfcn.h>

CGenTLLoader::~CGenTLLoader() { Unload(); }

bool CGenTLLoader::Load(const std::string& path) {
    Unload();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* err = dlerror();
        m_error = err != nullptr ? err : "dlopen failed";
        return false;
    }
#define GENTL_LOADER_RESOLVE(name)                                   \
    name = reinterpret_cast<GenTL::P##name>(dlsym(m_handle, #name)); \
    if (name == nullptr) {                                           \
        m_error = "missing export " #name;                           \
        Unload();                                                    \
        return false;                                                \
    }
    GENTL_LOADER_FUNCTIONS(GENTL_LOADER_RESOLVE)
#undef GENTL_LOADER_RESOLVE
    return true;
}

void CGenTLLoader::Unload() {
#define GENTL_LOADER_CLEAR(name) name = nullptr;
    GENTL_LOADER_FUNCTIONS(GENTL_LOADER_CLEAR)
#undef GENTL_LOADER_CLEAR
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}
