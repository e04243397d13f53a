// qxhost run as a child process in a folder of the test's own
// (build/cli/TESTNAME), with its exit status, standard output and error.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qxtest {

struct HostResult {
    int status = -1;  // -1: ended by a signal
    std::string out;
    std::string err;
};

class HostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = std::filesystem::path(QX_BINARY_DIR) / "cli" /
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
    }

    std::filesystem::path File(const std::string& name) const { return work_ / name; }

    // Files in the folder other than the harness's own and the scripts,
    // sorted: what a run left.
    std::vector<std::string> Left() const {
        std::vector<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(work_)) {
            const std::string name = entry.path().filename().string();
            if (name != "stdin.txt" && name != "out.txt" && name != "err.txt" && !name.ends_with(".qxs"))
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(File(name), std::ios::binary) << text;
    }

    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs qxhost ARGS in the folder; `stdinText` is its standard input.
    HostResult Run(const std::string& args, const std::string& stdinText = "") const {
        Write("stdin.txt", stdinText);
        return RunShell("'" + std::string(QX_BINARY_DIR) + "/qxhost' " + args + " <stdin.txt");
    }

    // Runs a shell command line in the folder, its output captured.
    HostResult RunShell(const std::string& command) const {
        const std::string line = "cd '" + work_.string() + "' && " + command + " >out.txt 2>err.txt";
        const int raw = std::system(line.c_str());
        HostResult r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Read(File("out.txt"));
        r.err = Read(File("err.txt"));
        return r;
    }

    std::filesystem::path work_;
};

}  // namespace qxtest
