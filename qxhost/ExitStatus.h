// The exit codes of qxhost, and the outcome of each statement.
#pragma once

namespace qxhost {

enum class ExitStatus {
    Success = 0,       // the scripts ran to the end
    ExpectFailed = 1,  // an expect did not hold
    Failure = 2,       // bad usage, bad input, a module that cannot load, a statement that cannot be done
    ServerFailed = 3,  // --fail-on: a server returned non-zero or showed an error (or warning); exits 1
};

constexpr int ExitCode(ExitStatus status) {
    return status == ExitStatus::ServerFailed ? 1 : static_cast<int>(status);
}

}  // namespace qxhost
