// One test per stored fuzz input: the input runs through the target's FuzzOne, whose
// checks abort the test on any fault the fuzzer would have reported.
#include "FuzzInput.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {
std::vector<std::string> InputFiles() {
    std::vector<std::string> files;
    std::stringstream dirs(FUZZ_INPUT_DIRS);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, RunsClean) {
    std::ifstream file(GetParam(), std::ios::binary);
    ASSERT_TRUE(file.good()) << GetParam();
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(0, fuzz::FuzzOne(bytes.data(), bytes.size()));
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    const std::string& path = info.param;
    const size_t slash = path.find_last_of('/');
    const size_t parent = path.find_last_of('/', slash - 1);
    std::string name = path.substr(parent + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, ::testing::ValuesIn(InputFiles()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replay);
}  // namespace
