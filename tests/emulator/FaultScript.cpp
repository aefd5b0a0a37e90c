#include "FaultScript.h"

#include <cstdlib>
#include <set>
#include <sstream>

namespace gevemu {
namespace {
bool ParseNumber(const std::string& text, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0';
}

const std::set<std::string> kControlActions = {"drop",     "delay",  "dup",     "wrong-id", "stale-id", "short",
                                               "bad-code", "status", "foreign", "flood",    "silence",  "junk"};
const std::set<std::string> kActionsWithArgument = {"delay", "short", "bad-code", "status", "flood", "junk"};
}  // namespace

bool FaultScript::Parse(const std::string& text, uint32_t seed, std::string* error) {
    m_random.seed(seed);
    std::string normalized = text;
    for (char& c : normalized)
        if (c == ';' || c == ',') c = ' ';
    std::istringstream items(normalized);
    std::string item;
    auto fail = [&](const std::string& why) {
        if (error) *error = "fault '" + item + "': " + why;
        return false;
    };
    while (items >> item) {
        const size_t at = item.find('@');
        if (at == std::string::npos) {
            const size_t colon = item.find(':');
            const std::string name = item.substr(0, colon);
            const std::string argument = colon == std::string::npos ? "" : item.substr(colon + 1);
            long value = 0;
            if (name == "random-drop") {
                char* end = nullptr;
                m_randomDrop = std::strtod(argument.c_str(), &end);
                if (argument.empty() || *end != '\0' || m_randomDrop < 0 || m_randomDrop > 1)
                    return fail("needs a probability 0..1");
            } else if (name == "discovery-junk" && ParseNumber(argument, &value) && value >= 0)
                m_discoveryJunk = uint32_t(value);
            else if (name == "discovery-repeat" && ParseNumber(argument, &value) && value >= 0)
                m_discoveryRepeatMs = uint32_t(value);
            else if (name == "discovery-silent" && argument.empty())
                m_discoverySilent = true;
            else
                return fail("unknown fault or bad argument");
            continue;
        }
        Rule rule;
        rule.action = item.substr(0, at);
        if (!kControlActions.count(rule.action)) return fail("unknown action");
        std::string rest = item.substr(at + 1);
        const size_t colon = rest.find(':');
        const std::string range = rest.substr(0, colon);
        const std::string argument = colon == std::string::npos ? "" : rest.substr(colon + 1);
        long every = 0;
        if (range.size() > 1 && range[0] == '%') {
            if (!ParseNumber(range.substr(1), &every) || every < 1) return fail("bad period");
            rule.first = 1;
            rule.last = 0xFFFFFFFFu;
            rule.every = uint32_t(every);
        } else if (range == "*") {
            rule.first = 1;
            rule.last = 0xFFFFFFFFu;
        } else {
            const size_t dash = range.find('-');
            long first = 0;
            long last = 0;
            if (!ParseNumber(range.substr(0, dash), &first) || first < 1) return fail("bad request number");
            last = first;
            if (dash != std::string::npos && (!ParseNumber(range.substr(dash + 1), &last) || last < first))
                return fail("bad request range");
            rule.first = uint32_t(first);
            rule.last = uint32_t(last);
        }
        if (kActionsWithArgument.count(rule.action)) {
            if (!ParseNumber(argument, &rule.argument) || rule.argument < 0) return fail("needs a numeric argument");
        } else if (!argument.empty())
            return fail("takes no argument");
        m_rules.push_back(rule);
    }
    return true;
}

FaultPlan FaultScript::NextControlRequest() {
    const uint32_t n = ++m_count;
    FaultPlan plan;
    plan.silence = m_silent;
    for (const Rule& rule : m_rules) {
        if (n < rule.first || n > rule.last || (rule.every && n % rule.every != 0)) continue;
        const std::string& a = rule.action;
        if (a == "drop")
            plan.drop = true;
        else if (a == "delay")
            plan.delayMs = uint32_t(rule.argument);
        else if (a == "dup")
            plan.duplicate = true;
        else if (a == "wrong-id")
            plan.wrongId = true;
        else if (a == "stale-id")
            plan.staleId = true;
        else if (a == "short")
            plan.shortBytes = int(rule.argument);
        else if (a == "bad-code")
            plan.badCode = int(rule.argument);
        else if (a == "status")
            plan.status = int(rule.argument);
        else if (a == "foreign")
            plan.foreign = true;
        else if (a == "flood")
            plan.flood = uint32_t(rule.argument);
        else if (a == "junk")
            plan.junk = uint32_t(rule.argument);
        else if (a == "silence")
            m_silent = plan.silence = true;
    }
    if (m_randomDrop > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_randomDrop) plan.drop = true;
    return plan;
}
}  // namespace gevemu
