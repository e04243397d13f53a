// `qxhost batch`: the same scripts over many scenes, each scene in a qxhost
// process of its own (so that a crash or a hang ends only that scene's
// run), several at a time, with a summary of what was saved and what failed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qxhost::batch {

struct BatchOptions {
    unsigned jobs = 0;  // 0: one a processor
    std::string outDir;  // empty: nothing is saved (unless inPlace)
    std::string root;    // scenes' folders under it are mirrored in outDir and logDir
    std::string logDir;  // empty: logs beside the saved scenes
    bool inPlace = false;  // each scene saved over itself
    std::string backupSuffix;  // with inPlace: the old file kept first as NAME + this
    std::string summary;  // a JSON Lines file: one object a run, then the totals
    bool resume = false;  // skip a scene whose saved scene is newer than its inputs
    bool dryRun = false;  // every run, its log and the summary, but no scene saved
    std::string failOn;  // empty, or a comma list of error, warning, unchanged
    std::string logFormat;  // empty (text), "text" or "jsonl"
    double timeout = 0;  // seconds a scene may take; 0: no limit
    bool quiet = false;  // no event logs
    std::string module;
    bool noModule = false;
    std::string build;  // empty: the child's default
    std::vector<std::string> scripts;
    std::vector<std::string> scenes;
    std::vector<std::string> sceneLists;  // files of scene names, one a line ("-": standard input)
    std::string program;  // the qxhost program the runs start: an input, like the module
    // What the scripts' `save`, `picture`, `draw` and `panel picture`
    // statements write: the statement ("FILE:LINE") and its file.
    std::vector<std::pair<std::string, std::string>> scriptOutputs;
    // Scripts that are pipes or devices, read once by the batch: the file
    // of the batch's own that every run reads instead, and the script as given.
    std::vector<std::pair<std::string, std::string>> handedScripts;
    bool help = false;
};

// Reads the words after `batch`. False with *error for bad usage.
bool ParseBatchOptions(const std::vector<std::string>& words, BatchOptions* options, std::string* error);

// One scene's run: where it saves and logs, and the child's command line.
struct SceneRun {
    std::string scene;
    std::string out;  // empty: not saved
    std::string log;  // empty: no log
    std::string backup;  // empty: none; else the old scene is kept there first
    std::vector<std::string> args;  // after the program
};

// The runs, in the order of the scenes. Refuses (false, *error naming the
// files) a batch where two scenes would be saved under one name, or where a
// save or a log would be written over an input (a scene, a script, the
// module, the program, a scene list), compared as files, not as spellings. A script's own save is
// checked against every input too: in one scene's run another scene of
// the batch is no input of that run.
bool PlanBatch(const BatchOptions& options, const std::string& defaultModule, std::vector<SceneRun>* runs,
               std::string* error);

// Puts in place of each folder among `scenes` every file under it, at any
// depth, whose name ends in .lws (any case), in byte order of the paths.
// False with *error naming a folder that cannot be read.
bool ExpandFolders(std::vector<std::string>* scenes, std::string* error);

// Adds the scenes the lines of `text` name (blank lines skipped; a CR
// before the line end dropped). False with *error "LIST:LINE: problem"
// for a line that holds a NUL byte, which no file name can (a list of
// `find -print0`).
bool AddSceneList(const std::string& text, const std::string& list, std::vector<std::string>* scenes,
                  std::string* error);

// The lines a run wrote on standard error, without the "qxhost: " that
// begins each and without empty ones; and the first of them (empty when
// it wrote none).
std::vector<std::string> ErrorLines(const std::string& errorText);
std::string FirstError(const std::string& errorText);

// The batch's help text.
const char* BatchUsage();

// `qxhost batch WORDS...`: 0 every run ended with 0 (or was skipped); 1
// some run's checks failed and none failed otherwise; 2 nothing ran (bad
// usage, a script that does not parse, a name the module does not serve);
// 3 some scene could not be processed (a bad scene, a statement that
// cannot be carried out in it, a crash, a time limit).
int BatchMain(const std::vector<std::string>& words, const char* argv0);

}  // namespace qxhost::batch
