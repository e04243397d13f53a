// Where a save writes, and the record of what a run saved. Every save path
// (`--out`, `save`, `draw` and `picture` with a file) calls PrepareSave
// before it writes, so that a save never replaces what is not a regular
// file, and a run that fails leaves nothing of what it saved behind.
#pragma once

#include <string>
#include <vector>

namespace qxhost {

// The file a save of `path` writes. A regular file or a new name: `path`
// itself. A symbolic link: the file it finally points to (a new file where
// the link dangles), so that the link stays a link and its file is
// replaced the same atomic way, beside it. A folder, a device, a pipe or a
// socket (or a link to one), or a chain of more than 40 links: false with
// *error "PATH: problem".
bool ResolveSaveTarget(const std::string& path, std::string* target, std::string* error);

// The files one run saves. Before a save replaces a target, Record notes it
// and keeps the file that was there aside, under a hard link (or a copy)
// beside it; at the end the run either keeps what it saved or undoes it:
// files it created are removed and the files it replaced are put back.
// While one exists it is the active record that PrepareSave reaches.
class RunOutputs {
public:
    RunOutputs();
    // Undoes the run unless Keep was called.
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Notes `target` before its first save in this run; false with *error
    // when the old file cannot be kept aside.
    bool Record(const std::string& target, std::string* error);
    // The run succeeded: drops the kept files.
    void Keep();
    // The run failed: removes what it created, puts back what it replaced.
    void Undo();
    // Targets recorded so far, in order.
    std::vector<std::string> Targets() const;

private:
    struct Entry {
        std::string target;
        std::string kept;  // empty: the target did not exist
    };
    std::vector<Entry> entries_;
    bool done_ = false;
    RunOutputs* previous_ = nullptr;
};

// Resolves the target (ResolveSaveTarget) into *target and records it with
// the active RunOutputs, if there is one.
bool PrepareSave(const std::string& path, std::string* target, std::string* error);

}  // namespace qxhost
