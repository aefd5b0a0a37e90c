// The one frame every exported function runs through: entry and exit trace, check
// failures, result handling and the mapping of exceptions to result codes.
#ifndef GENTLPRODUCERBASE_CALLFRAME_H
#define GENTLPRODUCERBASE_CALLFRAME_H

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>
#include <GenTLProducerBase/RegisterMap.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

class CCallFrame {
public:
    explicit CCallFrame(const char* name);

    // "--> Entry to <name>:" and the parameter line.
    void Entry(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "--> Entry to <name>" without a parameter line (library open and close).
    void EntryBare();

    // Not initialised: -1002, traced but never stored.
    bool NotInitialized();
    // A failing check: traced, stored, taken as the result. Returns true so checks chain.
    bool Fail(GC_ERROR code);
    bool FailIf(bool condition, GC_ERROR code) { return condition && Fail(code); }
    // Result of the module operation: traced, stored when negative.
    void Result(GC_ERROR rc);

    // Runs the guarded part with the common exception mapping.
    template <class F>
    void Run(F&& body) {
        try {
            Result(body());
        } catch (const std::exception& e) {
            Exception(e.what(), GC_ERR_ERROR);
        } catch (...) {
            Exception("Unknown exception.", GC_ERR_ERROR);
        }
    }

    // Runs the guarded part of a register read or write: address and access failures of the
    // register maps become their own codes.
    template <class F>
    void RunPortAccess(F&& body) {
        try {
            Result(body());
        } catch (const std::invalid_argument& e) {
            Exception(e.what(), GC_ERR_INVALID_ADDRESS);
        } catch (const std::out_of_range& e) {
            Exception(e.what(), GC_ERR_INVALID_ADDRESS);
        } catch (const CRegisterMap::access_error& e) {
            Exception(e.what(), GC_ERR_ACCESS_DENIED);
        } catch (...) {
            Exception("Unknown exception.", GC_ERR_ERROR);
        }
    }

    void Exception(const char* text, GC_ERROR code);

    GC_ERROR Exit();
    GC_ERROR ExitWithCount(const uint32_t* piCount);

    GC_ERROR result() const { return m_result; }
    void SetResult(GC_ERROR rc) { m_result = rc; }

private:
    void ExitLine();

    const char* m_name;
    GC_ERROR m_result;
    uint64_t m_storesAtEntry;
};

// Text of an identifier argument for a parameter line.
inline const char* TraceId(const char* s) { return s != nullptr ? s : "NULL"; }

#endif
