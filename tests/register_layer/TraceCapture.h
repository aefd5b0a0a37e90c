// Captures the support trace lines written to std::clog, with the trace switched fully on.
#ifndef TESTS_REGISTER_LAYER_TRACECAPTURE_H
#define TESTS_REGISTER_LAYER_TRACECAPTURE_H

#include <cstdint>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <SupportLib/Trace.h>

class TraceCapture {
public:
    explicit TraceCapture(uint32_t categories = 0xFFFFFFFFu, uint32_t level = 9)
        : m_categories(Util::Internal::TraceCategories),
          m_level(Util::Internal::TraceLevel),
          m_old(std::clog.rdbuf(m_text.rdbuf())) {
        Util::Internal::TraceCategories = categories;
        Util::Internal::TraceLevel = level;
    }
    ~TraceCapture() {
        std::clog.rdbuf(m_old);
        Util::Internal::TraceCategories = m_categories;
        Util::Internal::TraceLevel = m_level;
    }
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // The messages, each checked to carry the "YYYY-MM-DD HH:MM:SS: " prefix (else returned whole).
    std::vector<std::string> messages() const {
        static const std::regex line("^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: (.*)$");
        std::vector<std::string> result;
        std::istringstream in(m_text.str());
        std::string text;
        while (std::getline(in, text)) {
            std::smatch m;
            result.push_back(std::regex_match(text, m, line) ? m[1].str() : "UNSTAMPED: " + text);
        }
        return result;
    }
    std::string raw() const { return m_text.str(); }

private:
    uint32_t m_categories;
    uint32_t m_level;
    std::ostringstream m_text;
    std::streambuf* m_old;
};

#endif
