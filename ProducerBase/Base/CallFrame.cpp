#include <GenTLProducerBase/CallFrame.h>
#include <GenTLProducerBase/LibraryState.h>

#include <cstdarg>
#include <cstdio>

namespace {
const uint32_t cTraceFrame = 0x002;
const uint32_t cTraceEntryExit = 0x400;

bool EntryOn() { return GenTLTraceOn(cTraceEntryExit, 3); }
bool ExitOn() { return GenTLTraceOn(cTraceEntryExit, 4); }
bool ErrorOn() { return GenTLTraceOn(cTraceFrame, 1); }
bool SuccessOn() { return GenTLTraceOn(cTraceFrame, 4); }
}  // namespace

CCallFrame::CCallFrame(const char* name)
    : m_name(name), m_result(GC_ERR_SUCCESS), m_storesAtEntry(LastErrorStoreCount()) {}

void CCallFrame::Entry(const char* format, ...) {
    if (EntryOn()) {
        GenTLTrace("--> Entry to %s:", m_name);
    }
    if (EntryOn()) {
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        GenTLTrace("%s", line);
    }
}

void CCallFrame::EntryBare() {
    if (EntryOn()) {
        GenTLTrace("--> Entry to %s", m_name);
    }
}

bool CCallFrame::NotInitialized() {
    if (LibraryState::m_bLibInit.load()) {
        return false;
    }
    m_result = GC_ERR_NOT_INITIALIZED;
    if (ErrorOn()) GenTLTrace("%s", ErrorCodeToString(m_result));
    return true;
}

bool CCallFrame::Fail(GC_ERROR code) {
    if (ErrorOn()) GenTLTrace("%s", ErrorCodeToString(code));
    SetLastError(code);
    m_result = code;
    return true;
}

void CCallFrame::Result(GC_ERROR rc) {
    m_result = rc;
    if (rc == GC_ERR_SUCCESS) {
        if (SuccessOn()) GenTLTrace("%s", ErrorCodeToString(rc));
        return;
    }
    if (ErrorOn()) GenTLTrace("%s", ErrorCodeToString(rc));
    if (rc == cLastErrorAlreadySet && LastErrorStoreCount() == m_storesAtEntry) {
        // The module claimed to have stored its detail but did not: never let the consumer
        // read "No Error" or an older failure for this call.
        SetLastError(GC_ERR_ERROR, "Unspecified runtime error (no detail was reported)");
        return;
    }
    if (rc < 0) {
        SetLastError(rc);
    }
}

void CCallFrame::Exception(const char* text, GC_ERROR code) {
    if (ErrorOn()) GenTLTrace("%s", text);
    SetLastError(code);
    m_result = code;
}

void CCallFrame::ExitLine() {
    if (ExitOn()) {
        GenTLTrace("<-- Exit from %s:", m_name);
    }
}

GC_ERROR CCallFrame::Exit() {
    ExitLine();
    if (ExitOn()) {
        GenTLTrace("Status = 0x%08x", static_cast<unsigned int>(m_result));
    }
    return m_result;
}

GC_ERROR CCallFrame::ExitWithCount(const uint32_t* piCount) {
    ExitLine();
    if (ExitOn()) {
        GenTLTrace("Status = 0x%08x  Num=%u", static_cast<unsigned int>(m_result), piCount != nullptr ? *piCount : 0u);
    }
    return m_result;
}
