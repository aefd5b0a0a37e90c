#pragma once
// A consumer session on the GigE producer's own modules, linked in directly: the system
// module and its interface module, opened through the exported functions. No camera is
// involved, so the device and data stream ports are out of reach.
//
// Some interface registers (the discover command, the device selector, information
// queries before the first list) start a device discovery, which broadcasts on every
// network interface. The process therefore moves into a network namespace of its own
// first, where only a loopback interface exists (down): a discovery there finds no
// interface and sends nothing. Without the right to do that (not root) the session
// stays empty and the target does nothing.

#include <GenTLProducerBase/GenTL.h>

#include <net/if.h>
#include <sched.h>

#include <cstring>

#include <string>
#include <vector>

namespace fuzz {
inline bool IsolatedFromNetwork() {
    static const bool isolated = [] {
        if (unshare(CLONE_NEWNET) != 0) return false;
        // Nothing but the loopback interface may be left.
        bool onlyLoopback = true;
        if (struct if_nameindex* names = if_nameindex()) {
            for (struct if_nameindex* n = names; n->if_index != 0; ++n)
                onlyLoopback = onlyLoopback && std::strcmp(n->if_name, "lo") == 0;
            if_freenameindex(names);
        }
        return onlyLoopback;
    }();
    return isolated;
}

class GigESession {
public:
    GigESession() {
        using namespace GenTL;
        if (!IsolatedFromNetwork() || GCInitLib() != GC_ERR_SUCCESS) return;
        m_initialized = true;
        TL_HANDLE hTL = nullptr;
        if (TLOpen(&hTL) != GC_ERR_SUCCESS) return;
        ports.push_back(hTL);
        bool8_t changed = 0;
        TLUpdateInterfaceList(hTL, &changed, 0);
        uint32_t count = 0;
        TLGetNumInterfaces(hTL, &count);
        for (uint32_t i = 0; i < count; ++i) {
            char id[256] = "";
            size_t size = sizeof id;
            if (TLGetInterfaceID(hTL, i, id, &size) != GC_ERR_SUCCESS) continue;
            id[sizeof id - 1] = '\0';
            IF_HANDLE hIF = nullptr;
            if (TLOpenInterface(hTL, id, &hIF) == GC_ERR_SUCCESS) ports.push_back(hIF);
        }
    }

    ~GigESession() {
        if (m_initialized) GenTL::GCCloseLib();
    }

    GigESession(const GigESession&) = delete;
    GigESession& operator=(const GigESession&) = delete;

    std::vector<void*> ports;

private:
    bool m_initialized = false;
};
}  // namespace fuzz
