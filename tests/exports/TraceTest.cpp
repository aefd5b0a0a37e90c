// Trace gating and line format, seen on the standard error of a child process that reads
// the trace settings from its environment at load.
#include "FrameFixture.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// Runs this test executable again with one test and extra environment; returns its stderr.
std::string RunChild(const std::string& test, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        setenv("GENTL_TRACE_CHILD", "1", 1);
        const std::string filter = "--gtest_filter=" + test;
        execl("/proc/self/exe", "child", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

bool InChild() { return std::getenv("GENTL_TRACE_CHILD") != nullptr; }

class TraceChild : public FrameFixture {
protected:
    void SetUp() override {
        if (!InChild()) GTEST_SKIP() << "runs only as the child of a trace test";
        FrameFixture::SetUp();
    }
    void TearDown() override {
        if (InChild()) FrameFixture::TearDown();
    }
};

}  // namespace

// The child side: calls whose trace the parent checks.
TEST_F(TraceChild, Calls) {
    GenTLTrace("%s", "=== begin");
    EXPECT_EQ(TLGetNumInterfaces(hTL, nullptr), GC_ERR_INVALID_PARAMETER);
    uint32_t count = 3;
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(Return(GC_ERR_SUCCESS));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), GC_ERR_SUCCESS);
    EXPECT_CALL(*system, TLGetNumInterfaces(&count)).WillOnce(::testing::Throw(std::runtime_error("x%sy")));
    EXPECT_EQ(TLGetNumInterfaces(hTL, &count), GC_ERR_ERROR);
    EXPECT_CALL(*stream, FlushQueue(-1)).WillOnce(Return(GC_ERR_INVALID_PARAMETER));
    EXPECT_EQ(DSFlushQueue(hDS, -1), GC_ERR_INVALID_PARAMETER);
    GenTLTrace("%s", "=== end");
}

TEST(TraceChildLine, Long) {
    if (!InChild()) GTEST_SKIP();
    GenTLTrace("%s", std::string(600, 'a').c_str());
}

TEST(Trace, EntryExitAndResultLinesAtFullLevel) {
    const std::string err = RunChild("TraceChild.Calls", {"GENTL_TRACE_FLAGS=0x402", "GENTL_TRACE_LEVEL=5"});
    const std::string begin = "=== begin\n";
    const size_t from = err.find(begin);
    ASSERT_NE(from, std::string::npos) << err;
    const std::string body = err.substr(from + begin.size(), err.find("=== end") - from - begin.size());
    const std::string expected =
        "--> Entry to TLGetNumInterfaces:\n"
        "hTL=0x10, piNumIfaces=(nil)\n"
        "One of the parameter given was not valid or out of range\n"
        "<-- Exit from TLGetNumInterfaces:\n"
        "Status = 0xfffffc0f  Num=0\n";
    EXPECT_EQ(body.substr(0, expected.size()), expected) << body;
    EXPECT_NE(body.find("No Error\n<-- Exit from TLGetNumInterfaces:\nStatus = 0x00000000  Num=3\n"), std::string::npos)
        << body;
    // Exception texts are written verbatim, never used as a format.
    EXPECT_NE(body.find("\nx%sy\n<-- Exit from TLGetNumInterfaces:\nStatus = 0xfffffc17  Num=3\n"), std::string::npos)
        << body;
    EXPECT_NE(body.find("iOperation=-1:<...>"), std::string::npos) << body;
}

TEST(Trace, DefaultsKeepTheFrameSilent) {
    const std::string err = RunChild("TraceChild.Calls", {"GENTL_TRACE_LEVEL=3"});
    const size_t from = err.find("=== begin\n");
    ASSERT_NE(from, std::string::npos) << err;
    EXPECT_EQ(err.substr(from, err.find("=== end") - from), "=== begin\n");
}

TEST(Trace, ErrorsOnlyAtLevelTwo) {
    const std::string err = RunChild("TraceChild.Calls", {"GENTL_TRACE_FLAGS=0x402", "GENTL_TRACE_LEVEL=2"});
    const size_t from = err.find("=== begin\n");
    ASSERT_NE(from, std::string::npos) << err;
    const std::string body = err.substr(from, err.find("=== end") - from);
    EXPECT_EQ(body.find("--> Entry"), std::string::npos) << body;
    EXPECT_EQ(body.find("No Error"), std::string::npos) << body;
    EXPECT_NE(body.find("One of the parameter given was not valid or out of range\n"), std::string::npos) << body;
    EXPECT_NE(body.find("x%sy\n"), std::string::npos) << body;
}

TEST(Trace, LongLinesAreCutAt511Characters) {
    const std::string err = RunChild("TraceChildLine.Long", {});
    EXPECT_NE(err.find(std::string(511, 'a') + "\n"), std::string::npos);
    EXPECT_EQ(err.find(std::string(512, 'a')), std::string::npos);
}
