#include "qxhost/batch/Batch.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <system_error>

#include "qxhost/batch/ChildProcess.h"
#include "qxhost/io/FileIdentity.h"
#include "qxhost/io/InputFile.h"
#include "qxhost/io/Path.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/io/SiblingName.h"
#include "qxhost/io/TargetLock.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost::batch {

namespace fs = std::filesystem;

namespace {

constexpr char Usage[] = R"(usage: qxhost batch [-j N] [--out-dir DIR | --in-place[=SUFFIX]] [--root DIR]
                    [--log-dir DIR] [--summary FILE] [--fail-on LIST]
                    [--log-format text|jsonl] [--timeout S] [--resume] [--dry-run]
                    --script FILE... SCENE|FOLDER...

Runs the scripts once for each scene, each scene in a qxhost process of its
own (qxhost --scene SCENE [--out DIR/NAME] [--log DIR/NAME.log] SCRIPT...),
N at a time. A scene's crash or hang ends only its own run. A folder among
the scenes stands for every .lws file under it (any case, any depth), in
byte order of the paths.

Options:
  -j N            runs at a time (default: one a processor; at most 63 on
                  Windows, and within the limit of open files)
  --out-dir DIR   save each scene there under its own file name NAME, its log
                  beside it as NAME.log (NAME.jsonl); without it (or
                  --in-place) nothing is saved and no log is written. No save
                  may land on an input.
  --root DIR      with --out-dir and --log-dir: DIR/a/b.lws is saved as
                  OUT/a/b.lws (folders made as needed); a scene outside DIR
                  is refused before anything runs
  --in-place[=SUFFIX]
                  save each scene over itself (with SUFFIX its old file is
                  first kept as NAME + SUFFIX); not with --out-dir
  --log-dir DIR   the logs there (under --root, in the same folders) instead
                  of beside the saved scenes; with --in-place, the only logs
  --summary FILE  JSON Lines: one object a scene as its run ends, then the
                  totals ({"batch": {...}})
  --script FILE   a script (give it again for more, run in that order); a
                  pipe (<(make-script), - for standard input) is read once,
                  and every run gets its text
  --scene-list FILE
                  more scenes, one file name a line (- for standard input)
  --fail-on LIST  a comma list of error, warning, unchanged, passed to every
                  run (see qxhost --help); unchanged fails a run whose save
                  would leave its scene byte for byte as it was
  --log-format text|jsonl
                  passed to every run
  --timeout S     a run that takes more than S seconds is stopped and fails
  --resume        skip a scene whose saved scene exists and is newer than the
                  scene, every script and the module
  --dry-run       every run as usual, with its log and the summary, but no
                  scene saved
  --module PATH, --no-module, --build N
                  passed to every run
  --quiet         write no logs
  --              the words after it are scenes
  -h, --help      this text

A progress line on standard error counts the scenes done and estimates the
time left: on a terminal as it goes, elsewhere a line every 5 seconds. At
the end: "batch: N scenes, S saved, F failed", then a line per failed scene
with its first error (its log says it too). Each log ends with an "ended"
line naming its scene and how its run ended.

Exit status: 0 every run ended with 0 (or was skipped); 1 some run's checks
failed (expect, --fail-on) and none failed otherwise; 2 nothing ran (bad
usage, a script that does not parse, a run or tool name the module does not
serve); 3 some scene could not be processed (unreadable or malformed, a
statement that cannot be carried out in it, a crash, a time limit).
)";

// The whole text must be a finite number: "8x", "inf" and "1e999" are refused. *value may be
// written even when the answer is false.
bool Number(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(*value);
}

// What identifies a file, whatever path names it (qxhost/io/FileIdentity);
// empty when it does not exist.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    FileStamp stamp;
    if (!StampOf(SystemPath(path), &stamp)) return std::nullopt;
    return stamp.identity;
}

// A script name the child cannot take for an option.
std::string AsOperand(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// The options that take a value, each parsed by its own function, so that
// a new one has a row here and no branch of another.
using ValueParser = bool (*)(const std::string& value, BatchOptions* options, std::string* error);

struct ValueOption {
    std::string_view name;
    ValueParser parse;
};

bool ParseJobs(const std::string& value, BatchOptions* options, std::string* error) {
    double n = 0;
    if (!Number(value, &n) || n < 1 || n > 4096 || n != std::floor(n)) {
        *error = "batch: -j takes a whole number of runs at a time, 1-4096, not '" + value + "'";
        return false;
    }
    options->jobs = static_cast<unsigned>(n);
    return true;
}

bool ParseOutDir(const std::string& value, BatchOptions* options, std::string* error) {
    if (value.empty()) {
        *error = "batch: --out-dir needs a folder";
        return false;
    }
    options->outDir = value;
    return true;
}

bool ParseFailOn(const std::string& value, BatchOptions* options, std::string* error) {
    std::size_t from = 0;
    do {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        const std::string word = value.substr(from, comma - from);
        if (word != "error" && word != "warning" && word != "unchanged") {
            *error = "batch: --fail-on takes a comma list of error, warning, unchanged, not '" + value + "'";
            return false;
        }
        from = comma + 1;
    } while (from <= value.size());
    options->failOn = value;
    return true;
}

// A folder option: not empty.
template <std::string BatchOptions::*Field>
bool ParseFolder(const std::string& value, BatchOptions* options, std::string* error) {
    if (value.empty()) {
        *error = "batch: a folder option needs a folder";
        return false;
    }
    options->*Field = value;
    return true;
}

bool ParseSummary(const std::string& value, BatchOptions* options, std::string* error) {
    if (value.empty() || value == "-") {
        *error = "batch: --summary needs a file name";
        return false;
    }
    options->summary = value;
    return true;
}

bool ParseLogFormat(const std::string& value, BatchOptions* options, std::string* error) {
    if (value != "text" && value != "jsonl") {
        *error = "batch: --log-format takes text or jsonl, not '" + value + "'";
        return false;
    }
    options->logFormat = value;
    return true;
}

bool ParseTimeout(const std::string& value, BatchOptions* options, std::string* error) {
    if (!Number(value, &options->timeout) || options->timeout <= 0) {
        *error = "batch: --timeout takes a number of seconds above 0, not '" + value + "'";
        return false;
    }
    return true;
}

// Standard input is read once: by one script or by one scene list.
bool StandardInputTaken(const std::string& value, const BatchOptions& options, std::string* error) {
    if (value != "-" || (std::count(options.scripts.begin(), options.scripts.end(), "-") == 0 &&
                         std::count(options.sceneLists.begin(), options.sceneLists.end(), "-") == 0))
        return false;
    *error = "batch: standard input can be read only once: by one --script - or one --scene-list -";
    return true;
}

bool ParseScriptName(const std::string& value, BatchOptions* options, std::string* error) {
    if (StandardInputTaken(value, *options, error)) return false;
    options->scripts.push_back(value);
    return true;
}

bool ParseSceneList(const std::string& value, BatchOptions* options, std::string* error) {
    if (StandardInputTaken(value, *options, error)) return false;
    options->sceneLists.push_back(value);
    return true;
}

bool ParseModule(const std::string& value, BatchOptions* options, std::string*) {
    options->module = value;
    return true;
}

bool ParseBuild(const std::string& value, BatchOptions* options, std::string* error) {
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end || n < 0 || n > 4095) {
        *error = "batch: --build takes a number 0-4095";
        return false;
    }
    options->build = value;
    return true;
}

constexpr ValueOption ValueOptions[] = {
    {"-j", ParseJobs},           {"--out-dir", ParseOutDir},       {"--fail-on", ParseFailOn},
    {"--log-format", ParseLogFormat}, {"--timeout", ParseTimeout}, {"--script", ParseScriptName},
    {"--scene-list", ParseSceneList}, {"--module", ParseModule},   {"--build", ParseBuild},
    {"--root", ParseFolder<&BatchOptions::root>}, {"--log-dir", ParseFolder<&BatchOptions::logDir>},
    {"--summary", ParseSummary},
};

// The options that take none.
struct FlagOption {
    std::string_view name;
    bool BatchOptions::*flag;
};

constexpr FlagOption FlagOptions[] = {
    {"--quiet", &BatchOptions::quiet},
    {"--no-module", &BatchOptions::noModule},
    {"--in-place", &BatchOptions::inPlace},
    {"--resume", &BatchOptions::resume},
    {"--dry-run", &BatchOptions::dryRun},
};

const ValueOption* FindValueOption(std::string_view name) {
    for (const ValueOption& option : ValueOptions)
        if (option.name == name) return &option;
    return nullptr;
}

const FlagOption* FindFlagOption(std::string_view name) {
    for (const FlagOption& option : FlagOptions)
        if (option.name == name) return &option;
    return nullptr;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What a save target was before its run, to tell whether the run wrote it.
struct FileState {
    bool exists = false;
    FileStamp stamp;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
    FileState state;
    if (!path.empty()) state.exists = StampOf(SystemPath(path), &state.stamp);
    return state;
}

// How a run ended, as the summary names it.
enum class Ending { Saved, Unchanged, Done, Failed, Skipped };

const char* EndingName(Ending ending) {
    static const char* const Names[] = {"saved", "unchanged", "done", "failed", "skipped"};
    return Names[static_cast<int>(ending)];
}

// The batch's running time: a pause of the batch (Ctrl+Z, SIGSTOP) does not
// count against a run's time limit or its grace. A reading after a pause
// leaves out all the time since the reading before it, which waits keep
// short (RunningClock::MostBetween).
class RunningClock {
public:
    static constexpr double MostBetween = 1.0;

    // `continued`: the batch was stopped and continued since the last reading.
    Clock::time_point Now(bool continued) {
        const Clock::time_point wall = Clock::now();
        if (continued) paused_ += wall - last_;
        last_ = wall;
        return wall - paused_;
    }

private:
    Clock::time_point last_ = Clock::now();
    Clock::duration paused_{};
};

struct Outcome {
    bool finished = false;
    Ending ending = Ending::Done;
    std::optional<int> exit;  // the run's own status; none when it did not end by itself
    int batchStatus = 0;      // what it makes of the batch's: 0, 1 (checks) or 3
    std::string error;
    double seconds = 0;
    bool logComplete = true;
};

// Where a started run stands: running, or asked to stop (with the batch,
// or at its time limit) and given its grace to undo its saves.
enum class RunState { Running, StoppedWithBatch, TimedOut };

struct Running {
    std::size_t run = 0;
    Clock::time_point started;
    FileState logBefore;  // a log of an earlier batch, replaced should the run not open its own
    std::optional<std::uint64_t> sceneDigest;  // in place: the scene's bytes before the run
    // With --in-place=SUFFIX: the copy kept under the backup's name, and
    // the file that was there before (empty: none), put back should the run fail.
    FileIdentity backupCopy;
    std::string backupBefore;
    RunState state = RunState::Running;
    Clock::time_point stopAsked;  // when state is not Running
};

// FNV-1a over the file's bytes; none when it cannot be read.
std::optional<std::uint64_t> DigestOf(const std::string& path) {
    std::ifstream in(SystemPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::uint64_t hash = 1469598103934665603ull;
    char block[1 << 16];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
        if (!in) break;
    }
    return in.bad() ? std::nullopt : std::optional<std::uint64_t>(hash);
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream first(SystemPath(a), std::ios::binary), second(SystemPath(b), std::ios::binary);
    if (!first || !second) return false;
    char x[1 << 15], y[1 << 15];
    for (;;) {
        first.read(x, sizeof x);
        second.read(y, sizeof y);
        if (first.gcount() != second.gcount() ||
            !std::equal(x, x + first.gcount(), y))
            return false;
        if (first.gcount() == 0 || !first || !second) return !first && !second && !first.bad() && !second.bad();
    }
}

// The first `expect failed` line of a run's log, in its text form.
std::string ExpectFailureIn(const std::string& log, bool jsonl) {
    std::ifstream in(SystemPath(log), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!jsonl && line.compare(0, 14, "expect failed ") == 0) return line;
        if (!jsonl || line.find("\"expect failed\"") == std::string::npos) continue;
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("event", "") == "expect failed")
            return "expect failed " + std::to_string(event.value("line", 0)) + ": " + event.value("what", "");
    }
    return "";
}

// Whether the log the run wrote ends at a line's end (a full disk cuts it
// anywhere).
bool EndsWholeLine(const std::string& log) {
    std::ifstream in(SystemPath(log), std::ios::binary | std::ios::ate);
    if (!in) return true;  // none written: nothing cut
    const std::streamoff size = in.tellg();
    if (size <= 0) return true;
    in.seekg(size - 1);
    return in.get() == '\n';
}

// The end of a run's log: for a failed run, each line it wrote on standard
// error (its own message goes there, which the batch caught) or what
// stopped it; then the scene and how the run ended. False when the log was
// cut short or cannot take these lines. `fresh`: the run never opened its
// log; what is there is an earlier one's, replaced.
bool EndLog(const SceneRun& run, bool jsonl, const Outcome& outcome, const std::string& errorText,
            const std::string& reason, bool fresh) {
    if (run.log.empty()) return true;
    const bool whole = fresh || EndsWholeLine(run.log);
    std::ofstream log(SystemPath(run.log), std::ios::binary | (fresh ? std::ios::trunc : std::ios::app));
    EventLog events(&log, jsonl ? LogFormat::Jsonl : LogFormat::Text);
    // A cut line is ended, so that what follows reads as lines of its own.
    if (!whole) log << '\n';
    if (outcome.ending == Ending::Failed) {
        std::vector<std::string> texts = ErrorLines(errorText);
        if (!reason.empty()) texts.push_back(reason);
        for (const std::string& text : texts) events.Failed(text);
    }
    events.Ended(run.scene, EndingName(outcome.ending), outcome.exit ? &*outcome.exit : nullptr);
    return whole && log.flush().good();
}

// One scene's line of the summary.
std::string SummaryLine(const SceneRun& run, const Outcome& outcome) {
    nlohmann::ordered_json line;
    line["scene"] = JsonText(run.scene);
    line["status"] = EndingName(outcome.ending);
    line["exit"] = outcome.exit ? nlohmann::ordered_json(*outcome.exit) : nlohmann::ordered_json(nullptr);
    line["error"] = outcome.error.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(JsonText(outcome.error));
    line["seconds"] = std::round(outcome.seconds * 1000) / 1000;
    // The scene to pick up: saved by this run, or by an earlier one (skipped).
    const bool saved = outcome.ending == Ending::Saved || outcome.ending == Ending::Unchanged ||
                       outcome.ending == Ending::Skipped;
    line["out"] = run.out.empty() || !saved ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(JsonText(run.out));
    line["log"] = run.log.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(JsonText(run.log));
    if (!run.log.empty()) line["log_complete"] = outcome.logComplete;
    return line.dump(-1, ' ', true);
}

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The time left at the rate so far: "12 s", "4 min", "2.5 h".
std::string TimeLeft(double seconds) {
    if (seconds < 90) return std::to_string(static_cast<long>(std::ceil(seconds))) + " s";
    if (seconds < 5400) return std::to_string(static_cast<long>(std::round(seconds / 60))) + " min";
    return OneDecimal(seconds / 3600) + " h";
}

// The progress line: on a terminal redrawn in place, at most ten times a
// second; elsewhere (a farm's log) one line every few seconds.
class Progress {
public:
    static constexpr double LogEvery = 5.0;

    // A terminal shows the line at once; a log only once a batch runs long.
    Progress(std::size_t total, bool terminal)
        : total_(total), terminal_(terminal), start_(Clock::now()), shown_(terminal ? Clock::time_point{} : start_) {}

    // Seconds until the next line is due.
    double Due() const {
        const double every = terminal_ ? 0.25 : LogEvery;
        return std::max(every - Seconds(Clock::now() - shown_), 0.001);
    }

    void Show(std::size_t done, std::size_t failed) {
        const Clock::time_point now = Clock::now();
        if (now - shown_ < (terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000))) return;
        shown_ = now;
        const double elapsed = Seconds(now - start_);
        const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
        std::string line = "batch: " + std::to_string(done) + "/" + std::to_string(total_) + " done, " +
                           std::to_string(failed) + " failed, " + OneDecimal(rate) + " scenes/s";
        if (done > 0 && done < total_) line += ", about " + TimeLeft(static_cast<double>(total_ - done) / rate) + " left";
        if (terminal_) Draw(line);
        else std::cerr << line << '\n' << std::flush;
    }

    void Clear() {
        if (terminal_ && width_) Draw("");
    }

private:
    void Draw(const std::string& line) {
        // Blanks rather than a terminal's erase code: the Windows console
        // does not take those everywhere.
        std::string text = "\r" + line;
        // After a 40-character line, one of 36 gets 4 blanks to cover the old end, and is then
        // written again so that the cursor rests right behind it.
        if (line.size() < width_) text.append(width_ - line.size(), ' ').append("\r" + line);
        width_ = line.size();
        std::cerr << text << std::flush;
    }

    std::size_t total_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point shown_;
    std::size_t width_ = 0;
};

constexpr double StopGrace = 2.0;  // seconds a stopped run has to undo its saves

// Takes the lock of the save target `path`, taking it over from a run that
// ended without its undo (killed, crashed): what that run saved and never
// undid is undone, by its own undo's rule (only while the file is still the
// one it wrote). False when a live run holds it. With `reason`, a scene so
// undone is said there.
bool TakeOver(const std::string& path, TargetLock* lock, std::string* reason) {
    std::string target, error;
    if (!ResolveSaveTarget(path, &target, &error)) return true;
    const FileState before = StateOf(target);
    if (!lock->Take(SystemPath(target), &error)) return false;
    if (reason && !(StateOf(target) == before)) *reason += "; its saved scene removed";
    return true;
}

// The outcome of a run that ended: how, its status, its first error, and
// the end of its log. A run that did not end by itself may have saved
// before it was stopped: what it left without its undo is undone
// (TakeOver).
Outcome Judge(const SceneRun& scene, const Running& run, const EndedChild& ended, const BatchOptions& options,
              Clock::time_point now) {
    const bool jsonl = options.logFormat == "jsonl";
    Outcome outcome;
    outcome.finished = true;
    outcome.seconds = Seconds(now - run.started);
    std::string why = FirstError(ended.errorText);
    std::string reason;
    // A stop that came after the run's own end (its module shutting down)
    // finds it done: status 0 is the run's own, as no stop gives it.
    const bool endedByItself = ended.end.exited && ended.end.code == 0;
    if (endedByItself) {
    } else if (run.state == RunState::StoppedWithBatch) {
        reason = "stopped with the batch";
    } else if (run.state == RunState::TimedOut) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", options.timeout);
        reason = std::string("stopped: it took more than ") + limit + " s (--timeout)";
    } else if (!ended.end.exited) {
        reason = "crashed: " + ended.end.how;
    } else if (ended.end.code > 2) {
        reason = "ended with exit status " + std::to_string(ended.end.code);
    }
    // A run the batch stopped has no status of its own (Windows ends it with one).
    if (ended.end.exited && (run.state == RunState::Running || endedByItself)) outcome.exit = ended.end.code;
    const int status = reason.empty() ? ended.end.code : 2;
    // The batch holds the scene's --out while it judges a failed run, as
    // the run did: a run that another run's scene was being saved over
    // leaves that run's files alone.
    TargetLock outLock;
    bool ours = true;
    if (status != 0 && !scene.out.empty()) ours = TakeOver(scene.out, &outLock, !reason.empty() ? &reason : nullptr);
    // Its log, which it held too: the lock of a run killed or crashed goes;
    // a log another run holds is that run's.
    TargetLock logLock;
    if (ours && status != 0 && !scene.log.empty()) ours = TakeOver(scene.log, &logLock, nullptr);
    // A run killed or crashed may have left its scripts' saves without their undo.
    if (!reason.empty())
        for (const auto& [where, file] : options.scriptOutputs) {
            TargetLock lock;
            TakeOver(file, &lock, nullptr);
        }
    if (status == 0) {
        outcome.ending = Ending::Done;
        if (!scene.out.empty() && !options.dryRun) {
            const bool same = scene.backup.empty() ? (run.sceneDigest ? DigestOf(scene.out) == run.sceneDigest
                                                                      : SameBytes(scene.out, scene.scene))
                                                   : SameBytes(scene.out, scene.backup);
            outcome.ending = same ? Ending::Unchanged : Ending::Saved;
        }
    } else {
        outcome.ending = Ending::Failed;
        // An expect or --fail-on: the run's checks; anything else: the scene could not be processed.
        outcome.batchStatus = status == 1 ? 1 : 3;
        if (status == 1 && why.empty() && !scene.log.empty()) why = ExpectFailureIn(scene.log, jsonl);
        if (!reason.empty()) why = why.empty() ? reason : reason + "; " + why;
        if (why.empty()) why = "exit status " + std::to_string(status);
    }
    outcome.error = std::move(why);
    if (ours)
        outcome.logComplete =
            EndLog(scene, jsonl, outcome, ended.errorText, reason, StateOf(scene.log) == run.logBefore) &&
            ended.errorText.find("the event log could not be written") == std::string::npos;
    return outcome;
}

// The newest time among a scene's inputs: the scene, the scripts, the module.
bool NewerThanInputs(const SceneRun& run, const std::vector<std::string>& inputs) {
    FileStamp saved;
    if (!StampOf(SystemPath(run.out), &saved)) return false;
    FileStamp input;
    if (!StampOf(SystemPath(run.scene), &input) || input.modified >= saved.modified) return false;
    for (const std::string& name : inputs)
        if (!StampOf(SystemPath(name), &input) || input.modified >= saved.modified) return false;
    return true;
}

// Keeps the scene's old file as its backup name: a copy beside it, renamed
// over the backup only when complete. A file already there is kept aside
// until the run ends, so that a run that fails leaves that name as it was.
bool KeepBackup(const SceneRun& scene, Running* run, std::string* error) {
    // Copied under the scene's lock: while another run saves the scene,
    // what is there may be that run's unfinished work, not the old file.
    // (A lock left by a killed run is taken over, its save undone first.)
    TargetLock lock;
    std::string target, notSaved;
    if (ResolveSaveTarget(scene.scene, &target, &notSaved) && !lock.Take(SystemPath(target), error)) return false;
    const fs::path backup = SystemPath(scene.backup);
    std::error_code ec;
    const fs::path temporary = FreshSiblingName(scene.backup, "backup", [&](const fs::path& tried) {
        ec.clear();
        fs::copy_file(SystemPath(scene.scene), tried, ec);
        return ec == std::errc::file_exists;
    });
    const bool copied = !ec;
    const fs::file_type there = fs::symlink_status(backup).type();
    if (!ec && (there == fs::file_type::regular || there == fs::file_type::symlink)) {
        const fs::path aside = SiblingName(scene.backup, "was", std::random_device()());
        fs::rename(backup, aside, ec);
        if (!ec) run->backupBefore = PathText(aside);
    }
    if (!ec) fs::rename(temporary, backup, ec);
    std::error_code ignored;
    if (ec) {
        // This run's copy, also one cut short; a name that was taken is
        // another file's.
        if (copied || ec != std::errc::file_exists) fs::remove(temporary, ignored);
        if (!run->backupBefore.empty()) fs::rename(SystemPath(run->backupBefore), backup, ignored);
        run->backupBefore.clear();
        *error = scene.backup + ": cannot keep the old scene there: " + ec.message();
        return false;
    }
    FileStamp kept;
    if (StampOf(backup, &kept)) run->backupCopy = kept.identity;
    return true;
}

// When the run has ended and left its scene byte for byte as the copy (it
// failed, or changed nothing): the copy gives way to the file that was
// there before, which may be the only original left (a tree fixed twice).
// A run stopped after its save has changed its scene: its copy stays. So
// does everything when something else has replaced the copy since.
void SettleBackup(const SceneRun& scene, const Running& run, Ending ending) {
    if (scene.backup.empty()) return;
    const fs::path backup = SystemPath(scene.backup);
    FileStamp now;
    if (!StampOf(backup, &now) || now.identity != run.backupCopy) return;
    std::error_code ignored;
    const bool asItWas = ending == Ending::Unchanged || (ending == Ending::Failed && SameBytes(scene.scene, scene.backup));
    if (!asItWas || (ending == Ending::Unchanged && run.backupBefore.empty())) {
        if (!run.backupBefore.empty()) fs::remove(SystemPath(run.backupBefore), ignored);
    } else if (run.backupBefore.empty()) {
        fs::remove(backup, ignored);
    } else {
        fs::rename(SystemPath(run.backupBefore), backup, ignored);
    }
}

// A run's messages name a handed script's file; they are given the
// script's own name back.
void NameHandedScripts(const BatchOptions& options, std::string* text) {
    for (const auto& [file, script] : options.handedScripts)
        for (std::size_t at = text->find(file); at != std::string::npos; at = text->find(file, at + script.size()))
            text->replace(at, file.size(), script);
}

// The runs of a batch through their children, a step at a time: start
// what there is room for, wait, judge what ended, stop what is past its
// time or what the batch was asked to stop.
class Scheduler {
public:
    Scheduler(const std::vector<SceneRun>& runs, const BatchOptions& options, std::string self, std::size_t jobs,
              std::vector<std::string> resumeInputs, std::ostream* summary)
        : runs_(runs),
          options_(options),
          self_(std::move(self)),
          jobs_(jobs),
          resumeInputs_(std::move(resumeInputs)),
          summary_(summary),
          outcomes_(runs.size()),
          order_(LargestFirst(runs)),
          progress_(runs.size(), StandardErrorIsTerminal()) {}

    bool Finished() const { return (next_ >= runs_.size() || children_.StopSignal()) && running_.empty(); }

    void Step() {
        StartRuns();
        for (EndedChild& ended : children_.Wait(WaitSeconds())) {
            const Running run = running_.at(ended.id);
            running_.erase(ended.id);
            NameHandedScripts(options_, &ended.errorText);
            Outcome outcome = Judge(runs_[run.run], run, ended, options_, Now());
            if (options_.inPlace) SettleBackup(runs_[run.run], run, outcome.ending);
            Finish(run.run, std::move(outcome));
        }
        StopRuns();
        progress_.Show(done_, failed_);
    }

    // After the last step.
    void ClearProgress() { progress_.Clear(); }
    int StopSignal() const { return children_.StopSignal(); }
    const std::vector<Outcome>& Outcomes() const { return outcomes_; }
    std::size_t Done() const { return done_; }
    bool SummaryWritten() const { return !summary_ || summary_->good(); }

private:
    // The largest scenes start first, so that a big one among many small
    // ones runs beside them instead of after them (the batch takes as long
    // as that one scene, not as it plus the rest).
    static std::vector<std::size_t> LargestFirst(const std::vector<SceneRun>& runs) {
        std::vector<std::size_t> order(runs.size());
        std::vector<std::uintmax_t> sizes(runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            order[i] = i;
            std::error_code ec;
            sizes[i] = fs::file_size(SystemPath(runs[i].scene), ec);
            if (ec) sizes[i] = 0;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
        return order;
    }

    void Finish(std::size_t index, Outcome outcome) {
        ++done_;
        if (outcome.ending == Ending::Failed) ++failed_;
        outcomes_[index] = std::move(outcome);
        if (summary_) *summary_ << SummaryLine(runs_[index], outcomes_[index]) << '\n' << std::flush;
    }

    // A run that cannot start, or whose folders or backup cannot be made.
    void FailToStart(std::size_t index, const std::string& error) {
        const SceneRun& scene = runs_[index];
        Outcome outcome;
        outcome.finished = true;
        outcome.ending = Ending::Failed;
        outcome.batchStatus = 3;
        outcome.error = error;
        // Another batch's run may be saving this scene: its log is its own.
        TargetLock lock;
        if (scene.out.empty() || TakeOver(scene.out, &lock, nullptr))
            outcome.logComplete = EndLog(scene, options_.logFormat == "jsonl", outcome, "", error, true);
        Finish(index, std::move(outcome));
    }

    bool MakeFolders(const SceneRun& scene, std::string* error) {
        for (const std::string* file : {&scene.out, &scene.log}) {
            if (file->empty()) continue;
            const fs::path folder = SystemPath(*file).parent_path();
            if (folder.empty()) continue;
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (!fs::is_directory(folder, ec)) {
                *error = PathText(folder) + ": cannot be made a folder to save in" + (ec ? ": " + ec.message() : "");
                return false;
            }
        }
        return true;
    }

    void StartRuns() {
        while (running_.size() < jobs_ && next_ < runs_.size() && !children_.StopSignal()) {
            const std::size_t index = order_[next_++];
            const SceneRun& scene = runs_[index];
            if (options_.resume && NewerThanInputs(scene, resumeInputs_)) {
                Outcome outcome;
                outcome.finished = true;
                outcome.ending = Ending::Skipped;
                Finish(index, std::move(outcome));
                continue;
            }
            std::string error;
            if (!MakeFolders(scene, &error)) {
                FailToStart(index, error);
                continue;
            }
            std::vector<std::string> args{self_};
            args.insert(args.end(), scene.args.begin(), scene.args.end());
            Running start;
            start.run = index;
            // A log of an earlier batch is replaced, should the run fail
            // before it opens its own; never removed here, as another
            // batch's run may be writing it.
            start.logBefore = StateOf(scene.log);
            if (!options_.dryRun && options_.inPlace) {
                if (!scene.backup.empty() && !KeepBackup(scene, &start, &error)) {
                    FailToStart(index, error);
                    continue;
                }
                if (scene.backup.empty()) start.sceneDigest = DigestOf(scene.scene);
            }
            start.started = Now();
            const int id = children_.Start(args, &error);
            if (id < 0) {
                if (options_.inPlace) SettleBackup(scene, start, Ending::Failed);
                FailToStart(index, error);
                continue;
            }
            running_.emplace(id, start);
        }
    }

    // Until a run ends, a time limit or a grace falls, or the progress line is due.
    double WaitSeconds() {
        double wait = progress_.Due();
        if (options_.timeout > 0) wait = std::min(wait, RunningClock::MostBetween);
        const Clock::time_point now = Now();
        for (const auto& [id, run] : running_) {
            if (run.state != RunState::Running)
                wait = std::min(wait, std::max(StopGrace - Seconds(now - run.stopAsked), 0.001));
            else if (options_.timeout > 0)
                wait = std::min(wait, std::max(options_.timeout - Seconds(now - run.started), 0.001));
        }
        return wait;
    }

    void StopRuns() {
        const Clock::time_point now = Now();
        for (auto& [id, run] : running_) {
            if (run.state == RunState::Running && children_.StopSignal()) {
                children_.Terminate(id);
                run.state = RunState::StoppedWithBatch;
                run.stopAsked = now;
            } else if (run.state != RunState::Running) {
                if (Seconds(now - run.stopAsked) >= StopGrace) children_.Kill(id);
            } else if (options_.timeout > 0 && Seconds(now - run.started) >= options_.timeout) {
                children_.Terminate(id);
                run.state = RunState::TimedOut;
                run.stopAsked = now;
            }
        }
    }

    // The batch's running time (RunningClock).
    Clock::time_point Now() { return clock_.Now(children_.TakeContinued()); }

    const std::vector<SceneRun>& runs_;
    const BatchOptions& options_;
    const std::string self_;
    const std::size_t jobs_;
    const std::vector<std::string> resumeInputs_;
    std::ostream* summary_;
    std::vector<Outcome> outcomes_;
    const std::vector<std::size_t> order_;
    std::map<int, Running> running_;
    std::size_t next_ = 0, done_ = 0, failed_ = 0;
    Progress progress_;
    RunningClock clock_;
    Children children_;  // last: ended (its children killed and collected) first
};

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The closing lines on standard error and the summary's totals; the
// batch's status.
int Report(const std::vector<SceneRun>& runs, const Scheduler& scheduler, std::ostream* summary, double seconds) {
    std::size_t count[5] = {};
    int status = 0;
    for (const Outcome& outcome : scheduler.Outcomes()) {
        if (!outcome.finished) continue;
        ++count[static_cast<int>(outcome.ending)];
        status = std::max(status, outcome.batchStatus);
    }
    const std::size_t saved = count[static_cast<int>(Ending::Saved)] + count[static_cast<int>(Ending::Unchanged)];
    const std::size_t unchanged = count[static_cast<int>(Ending::Unchanged)];
    const std::size_t failed = count[static_cast<int>(Ending::Failed)];
    const std::size_t skipped = count[static_cast<int>(Ending::Skipped)];
    if (scheduler.StopSignal()) {
        std::cerr << "qxhost: batch: stopped by signal " << scheduler.StopSignal() << " after " << scheduler.Done()
                  << " of " << Plural(runs.size(), "scene", "scenes") << '\n';
        status = std::max(status, 3);
    }
    std::cerr << "batch: " << Plural(scheduler.Done(), "scene", "scenes") << ", " << saved << " saved"
              << (unchanged ? " (" + std::to_string(unchanged) + " unchanged)" : "") << ", " << failed << " failed"
              << (skipped ? ", " + std::to_string(skipped) + " skipped" : "") << '\n';
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Outcome& outcome = scheduler.Outcomes()[i];
        if (!outcome.finished || outcome.ending != Ending::Failed) continue;
        // A scene file's own error names the file already. Names and the
        // runs' text are shown so that none can forge a line or reach the
        // terminal as an escape (a run writes a name's control characters
        // as \xHH).
        const std::string& scene = runs[i].scene;
        const std::string written = WithoutControls(scene);
        const bool named = outcome.error.compare(0, written.size() + 1, written + ":") == 0;
        std::cerr << "failed " << PlainOrQuoted(scene) << (named ? "" : ": ")
                  << WithoutControls(std::string_view(outcome.error).substr(named ? written.size() : 0)) << '\n';
    }
    if (summary) {
        nlohmann::ordered_json totals;
        totals["scenes"] = runs.size();
        totals["ended"] = scheduler.Done();
        for (Ending ending : {Ending::Saved, Ending::Unchanged, Ending::Done, Ending::Failed, Ending::Skipped})
            totals[EndingName(ending)] = count[static_cast<int>(ending)];
        totals["exit"] = status;
        totals["seconds"] = std::round(seconds * 1000) / 1000;
        if (scheduler.StopSignal()) totals["signal"] = scheduler.StopSignal();
        *summary << nlohmann::ordered_json{{"batch", totals}}.dump() << '\n' << std::flush;
    }
    std::cerr.flush();
    return status;
}

// `scene`'s path under `root`, both made absolute and plain; empty when the
// scene is not under it.
fs::path UnderRoot(const std::string& scene, const fs::path& root) {
    std::error_code ec;
    const fs::path path = fs::absolute(SystemPath(scene), ec).lexically_normal();
    if (ec) return {};
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return {};
    return relative;
}

// A name where a run writes, compared as the file system compares them.
std::string PlaceKey(const std::string& path) {
    std::error_code ec;
    std::string key;
    for (const fs::path& part : fs::absolute(SystemPath(path), ec).lexically_normal())
        key += FileNameKey(PathText(part)) + '/';
    return key;
}

// Asks the module once, in a run of its own, whether it serves every `run`
// and `tool` name of the scripts; its messages go to standard error.
bool ModuleServesTheScripts(const BatchOptions& options, const std::string& self) {
    std::vector<std::string> args{self, "--check"};
    if (options.noModule) args.push_back("--no-module");
    else if (!options.module.empty()) args.insert(args.end(), {"--module", options.module});
    if (!options.build.empty()) args.insert(args.end(), {"--build", options.build});
    for (const std::string& script : options.scripts) args.push_back(AsOperand(script));
    Children children;
    std::string error;
    if (children.Start(args, &error) < 0) {
        std::cerr << "qxhost: batch: " << error << '\n';
        return false;
    }
    for (;;) {
        for (EndedChild& ended : children.Wait(3600)) {
            if (ended.end.exited && ended.end.code == 0) return true;
            NameHandedScripts(options, &ended.errorText);
            std::cerr << (ended.errorText.empty() ? "qxhost: batch: the module could not be asked for its servers (" +
                                                        (ended.end.exited ? "exit status " + std::to_string(ended.end.code)
                                                                          : ended.end.how) +
                                                        ")\n"
                                                  : ended.errorText);
            return false;
        }
        if (children.StopSignal()) return false;
    }
}

// A script that is a pipe or a device (`<(make-script)`, /dev/stdin) can be
// read only once, by the batch: every run gets the text it read, from a
// file in a folder of the batch's own in the temporary folder, removed
// when the batch ends.
class HandedScripts {
public:
    HandedScripts() = default;
    HandedScripts(const HandedScripts&) = delete;
    HandedScripts& operator=(const HandedScripts&) = delete;
    ~HandedScripts() { Remove(); }

    static bool IsStream(const std::string& script) {
        std::error_code ec;
        const fs::file_type type = fs::status(SystemPath(script), ec).type();
        return type == fs::file_type::fifo || type == fs::file_type::character;
    }

    // Writes `text` to a file of its own and names that file in *script.
    bool Hand(std::string* script, const std::string& text, BatchOptions* options, std::string* error) {
        if (folder_.empty() && !MakeFolder(error)) return false;
        const fs::path file = folder_ / (std::to_string(options->handedScripts.size() + 1) + ".qxs");
        std::ofstream out(file, std::ios::binary);
        out << text;
        if (!out.flush()) {
            *error = *script + ": cannot be handed to the runs: " + PathText(file) + " cannot be written";
            return false;
        }
        options->handedScripts.emplace_back(PathText(file), *script);
        *script = PathText(file);
        return true;
    }

    void Remove() {
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
        folder_.clear();
    }

private:
    bool MakeFolder(std::string* error) {
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        std::random_device random;
        for (int attempt = 0; !ec && attempt < 8; ++attempt) {
            const fs::path folder = base / ("qxhost-batch-" + std::to_string(random() % 1000000000u));
            if (fs::create_directory(folder, ec)) {
                fs::permissions(folder, fs::perms::owner_all, ec);
                folder_ = folder;
                return true;
            }
        }
        *error = "no folder for the scripts read from pipes: " +
                 (ec ? ec.message() : std::string("the temporary folder is crowded"));
        return false;
    }

    fs::path folder_;
};


}  // namespace

const char* BatchUsage() { return Usage; }

bool ParseBatchOptions(const std::vector<std::string>& words, BatchOptions* options, std::string* error) {
    bool operands = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (operands || word.empty() || word[0] != '-') {
            options->scenes.push_back(word);
            continue;
        }
        if (word == "--") {
            operands = true;
            continue;
        }
        if (word == "-h" || word == "--help") {
            options->help = true;
            return true;
        }
        if (word.compare(0, 11, "--in-place=") == 0) {
            options->inPlace = true;
            options->backupSuffix = word.substr(11);
            if (options->backupSuffix.empty() || options->backupSuffix.find_first_of("/\\") != std::string::npos) {
                *error = "batch: --in-place=SUFFIX takes a suffix for the old file's name, not '" + options->backupSuffix + "'";
                return false;
            }
            continue;
        }
        if (const FlagOption* flag = FindFlagOption(word)) {
            options->*flag->flag = true;
            continue;
        }
        // -jN is -j N.
        const bool joined = word.size() > 2 && word.compare(0, 2, "-j") == 0;
        const ValueOption* option = FindValueOption(joined ? std::string_view("-j") : std::string_view(word));
        if (!option) {
            *error = "batch: unknown option " + word + " (see qxhost batch --help)";
            return false;
        }
        if (!joined && i + 1 >= words.size()) {
            *error = "batch: " + word + " needs a value (see qxhost batch --help)";
            return false;
        }
        if (!option->parse(joined ? word.substr(2) : words[++i], options, error)) return false;
    }
    if (options->scripts.empty()) {
        *error = "batch: no script (--script FILE; see qxhost batch --help)";
        return false;
    }
    if (options->scenes.empty() && options->sceneLists.empty()) {
        *error = "batch: no scene to run the scripts over (see qxhost batch --help)";
        return false;
    }
    return true;
}

bool PlanBatch(const BatchOptions& options, const std::string& defaultModule, std::vector<SceneRun>* runs,
               std::string* error) {
    runs->clear();
    if (options.inPlace && !options.outDir.empty()) {
        *error = "batch: --in-place and --out-dir: a scene is saved either over itself or in the folder";
        return false;
    }
    if (options.inPlace && options.resume) {
        *error = "batch: --resume cannot tell a scene saved over itself from one not yet run (use --out-dir)";
        return false;
    }
    const bool jsonl = options.logFormat == "jsonl";
    const bool saves = options.inPlace || !options.outDir.empty();
    fs::path root;
    if (!options.root.empty()) {
        std::error_code ec;
        root = fs::absolute(SystemPath(options.root), ec).lexically_normal();
        if (!root.has_filename()) root = root.parent_path();  // "shots/" as "shots"
    }
    std::map<std::string, std::size_t> byName;
    std::map<FileIdentity, std::size_t> byFile;  // in place: the scenes, as files
    std::map<std::string, std::pair<std::string, const char*>> written;  // where: its scene, and what
    for (const std::string& scene : options.scenes) {
        SceneRun run;
        run.scene = scene;
        fs::path name;
        if (!root.empty()) {
            name = UnderRoot(scene, root);
            if (name.empty()) {
                *error = "batch: " + scene + " is not under --root " + options.root;
                return false;
            }
        } else {
            name = SystemPath(scene).filename();
        }
        if (saves || !options.logDir.empty()) {
            if (name.empty() || name == "." || name == "..") {
                *error = "batch: " + scene + " names no file to save under";
                return false;
            }
        }
        if (options.inPlace) {
            run.out = scene;
            if (const std::optional<FileIdentity> id = IdentityOf(scene)) {
                const auto [at, fresh] = byFile.emplace(*id, runs->size());
                if (!fresh) {
                    *error = "batch: " + (*runs)[at->second].scene + " and " + scene +
                             " are one file, which would be saved over twice";
                    return false;
                }
            }
            if (!options.backupSuffix.empty()) run.backup = FittedName(scene, options.backupSuffix);
        } else if (!options.outDir.empty()) {
            const std::string out = PathText(SystemPath(options.outDir) / name);
            std::string key;
            for (const fs::path& part : name) key += FileNameKey(PathText(part)) + '/';
            const auto [at, fresh] = byName.emplace(key, runs->size());
            if (!fresh) {
                *error = "batch: " + (*runs)[at->second].scene + " and " + scene + " would both be saved as " + out;
                return false;
            }
            run.out = out;
        }
        if (!options.quiet) {
            const std::string ending = jsonl ? ".jsonl" : ".log";
            // A name the file system takes leaves no room for the ending at
            // 252 bytes and more: the log's name is cut short to fit.
            if (!options.logDir.empty()) run.log = FittedName(PathText(SystemPath(options.logDir) / name), ending);
            else if (!options.outDir.empty()) run.log = FittedName(run.out, ending);
        }
        // One scene's log must not be another's save (a.lws.log and a.lws
        // beside it), nor two logs one file.
        for (const auto& [output, what] : {std::pair<const std::string*, const char*>{&run.out, "the save of "},
                                           {&run.log, "the log of "},
                                           {&run.backup, "the old file of "}}) {
            if (output->empty() || (options.inPlace && output == &run.out)) continue;
            const auto [other, added] = written.emplace(PlaceKey(*output), std::make_pair(scene, what));
            if (!added) {
                *error = "batch: " + std::string(other->second.second) + other->second.first + " and " + what + scene +
                         " would both be written to " + *output;
                return false;
            }
        }
        if (options.noModule) {
            run.args.push_back("--no-module");
        } else if (!options.module.empty()) {
            run.args.insert(run.args.end(), {"--module", options.module});
        }
        if (!options.build.empty()) run.args.insert(run.args.end(), {"--build", options.build});
        run.args.insert(run.args.end(), {"--scene", scene});
        if (!run.out.empty()) run.args.insert(run.args.end(), {"--out", run.out});
        if (options.dryRun) run.args.push_back("--dry-run");
        if (!run.log.empty())
            run.args.insert(run.args.end(), {"--log", run.log});
        else
            run.args.push_back("--quiet");
        if (!options.failOn.empty()) run.args.insert(run.args.end(), {"--fail-on", options.failOn});
        if (!options.logFormat.empty() && !run.log.empty())
            run.args.insert(run.args.end(), {"--log-format", options.logFormat});
        for (const std::string& script : options.scripts) run.args.push_back(AsOperand(script));
        runs->push_back(std::move(run));
    }
    // In place, a scene's save and old file are written where no other run writes.
    if (options.inPlace)
        for (const SceneRun& run : *runs) {
            const auto other = written.find(PlaceKey(run.scene));
            if (other != written.end()) {
                *error = "batch: " + std::string(other->second.second) + other->second.first + " would be written over the scene " + run.scene;
                return false;
            }
        }
    if (!options.summary.empty()) {
        const auto other = written.find(PlaceKey(options.summary));
        if (other != written.end()) {
            *error = "batch: the summary " + options.summary + " and " + other->second.second + other->second.first +
                     " would both be written there";
            return false;
        }
    }
    // Every input by its identity; an output that exists must be none of them.
    std::map<FileIdentity, std::string> inputs;
    std::vector<std::string> inputNames = options.scenes;
    inputNames.insert(inputNames.end(), options.scripts.begin(), options.scripts.end());
    if (!options.noModule) inputNames.push_back(options.module.empty() ? defaultModule : options.module);
    if (!options.program.empty()) inputNames.push_back(options.program);
    for (const std::string& list : options.sceneLists)
        if (list != "-") inputNames.push_back(list);
    for (const std::string& name : inputNames)
        if (const std::optional<FileIdentity> id = IdentityOf(name)) inputs.emplace(*id, name);
    // A scene list on standard input may be a file too (< list.txt).
    FileStamp stdinStamp;
    const bool stdinRead = std::count(options.sceneLists.begin(), options.sceneLists.end(), "-") ||
                           std::any_of(options.handedScripts.begin(), options.handedScripts.end(),
                                       [](const auto& handed) { return handed.second == "(stdin)"; });
    if (stdinRead && StampOfDescriptor(0, &stdinStamp)) inputs.emplace(stdinStamp.identity, "(stdin)");
    for (const auto& [where, file] : options.scriptOutputs) {
        const std::optional<FileIdentity> id = IdentityOf(file);
        if (!id) continue;
        const auto input = inputs.find(*id);
        if (input != inputs.end()) {
            *error = "batch: " + where + ": " + file + " is the input " + input->second +
                     "; a batch never saves over its inputs";
            return false;
        }
    }
    const auto overInput = [&](const std::string& output, const std::string& own, std::string* input) {
        const std::optional<FileIdentity> id = IdentityOf(output);
        if (!id || (!own.empty() && IdentityOf(own) == id)) return false;
        const auto found = inputs.find(*id);
        if (found == inputs.end()) return false;
        *input = found->second;
        return true;
    };
    std::string input;
    if (!options.summary.empty() && overInput(options.summary, "", &input)) {
        *error = "batch: the summary " + options.summary + " is the input " + input +
                 "; a batch never saves over its inputs";
        return false;
    }
    for (const SceneRun& run : *runs) {
        for (const std::string* output : {&run.out, &run.log, &run.backup}) {
            if (output->empty()) continue;
            // In place, the scene's own save is the one over an input.
            if (overInput(*output, output == &run.out && options.inPlace ? run.scene : "", &input)) {
                *error = "batch: " + *output + " is the input " + input + "; a batch never saves over its inputs" +
                         (output == &run.log && !options.logDir.empty() ? " (choose another --log-dir)"
                          : output != &run.backup && !options.outDir.empty() ? " (choose another --out-dir)"
                                                                             : "");
                return false;
            }
        }
    }
    return true;
}

bool ExpandFolders(std::vector<std::string>* scenes, std::string* error) {
    std::vector<std::string> expanded;
    for (const std::string& scene : *scenes) {
        std::error_code ec;
        if (!fs::is_directory(SystemPath(scene), ec)) {
            expanded.push_back(scene);
            continue;
        }
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator walk(SystemPath(scene), ec), end; !ec && walk != end; walk.increment(ec)) {
            const std::string name = PathText(walk->path().filename());
            if (name.size() < 4) continue;
            std::string ending = name.substr(name.size() - 4);
            for (char& c : ending)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            std::error_code kind;
            if (ending == ".lws" && !walk->is_directory(kind)) found.push_back(PathText(walk->path()));
        }
        if (ec) {
            *error = "batch: " + scene + ": the folder cannot be read: " + ec.message();
            return false;
        }
        // By the names' bytes with '/' between folders on every platform,
        // so that Windows' '\\' orders them no other way.
        const auto generic = [](std::string name) {
#if defined(_WIN32)
            std::replace(name.begin(), name.end(), '\\', '/');
#endif
            return name;
        };
        std::sort(found.begin(), found.end(),
                  [&](const std::string& a, const std::string& b) { return generic(a) < generic(b); });
        expanded.insert(expanded.end(), found.begin(), found.end());
    }
    *scenes = std::move(expanded);
    return true;
}

bool AddSceneList(const std::string& text, const std::string& list, std::vector<std::string>* scenes,
                  std::string* error) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The system would take the name only up to the NUL, unlike every check.
        if (line.find('\0') != std::string::npos) {
            *error = list + ":" + std::to_string(number) +
                     ": the line holds a NUL byte, which no file name can (one scene name a line, not find -print0)";
            return false;
        }
        // A Windows name is Unicode: a list in a legacy code page (cmd's dir
        // before chcp 65001) would name no file.
        if (std::string why; !ValidName(line, &why)) {
            *error = list + ":" + std::to_string(number) +
                     ": not UTF-8 text, as a scene list must be (cmd: chcp 65001 before dir /b)";
            return false;
        }
        if (!line.empty()) scenes->push_back(line);
    }
    return true;
}

// Splits what a child wrote to standard error into clean lines: "qxhost: a.txt:3: bad" becomes
// "a.txt:3: bad". The prefix is dropped because the batch puts its own words around the text.
std::vector<std::string> ErrorLines(const std::string& errorText) {
    std::istringstream lines(errorText);
    std::vector<std::string> texts;
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 8, "qxhost: ") == 0) line.erase(0, 8);
        if (!line.empty()) texts.push_back(line);
    }
    return texts;
}

std::string FirstError(const std::string& errorText) {
    const std::vector<std::string> lines = ErrorLines(errorText);
    return lines.empty() ? "" : lines.front();
}

int BatchMain(const std::vector<std::string>& words, const char* argv0) {
    const Clock::time_point begun = Clock::now();
    BatchOptions options;
    std::string error;
    if (!ParseBatchOptions(words, &options, &error)) {
        std::cerr << "qxhost: " << WithoutControls(error) << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << Usage;
        return 0;
    }
    const std::string self = CurrentExecutable(argv0);
    const std::string defaultModule = PathText(SystemPath(self).parent_path() / "QX_cRotate.p");
    options.program = self;

    // The scripts are read and parsed once, before any run, so that a
    // mistake in one is one message rather than one a scene.
    bool asksModule = false;
    HandedScripts handed;
    for (std::string& script : options.scripts) {
        const bool fromStdin = script == "-";
        const std::string label = fromStdin ? "(stdin)" : script;
        std::string text;
        std::vector<Statement> statements;
        const bool read = fromStdin ? ReadStream(std::cin, label, "script", MaxScriptBytes, &text, &error)
                                    : ReadScriptFile(script, &text, &error);
        if (fromStdin) script = label;
        if (!read || !AsUtf8Text(label, "script", &text, &error) || !ParseScript(label, text, &statements, &error) ||
            ((fromStdin || HandedScripts::IsStream(script)) && !handed.Hand(&script, text, &options, &error))) {
            std::cerr << "qxhost: " << WithoutControls(error) << '\n';
            return 2;
        }
        for (const Statement& statement : statements) {
            const std::string_view kind = statement.form->name;
            if (const Arg* file = statement.Find("FILE"); file && kind != "load")
                options.scriptOutputs.emplace_back(statement.Where(), file->Word());
            asksModule = asksModule || kind == "run" || kind == "tool";
        }
    }
    for (const std::string& list : options.sceneLists) {
        std::string text;
        const bool read = list == "-" ? ReadStream(std::cin, "(stdin)", "scene list", MaxScriptBytes, &text, &error)
                                      : ReadScriptFile(list, &text, &error);
        const std::string name = list == "-" ? "(stdin)" : list;
        if (!read || !AsUtf8Text(name, "scene list", &text, &error)) {
            std::cerr << "qxhost: batch: " << WithoutControls(error) << '\n';
            return 2;
        }
        if (!AddSceneList(text, name, &options.scenes, &error)) {
            std::cerr << "qxhost: batch: " << WithoutControls(error) << '\n';
            return 2;
        }
    }
    if (!ExpandFolders(&options.scenes, &error)) {
        std::cerr << "qxhost: " << error << '\n';
        return 2;
    }
    if (options.scenes.empty()) {
        std::cerr << "qxhost: batch: the scene lists and folders name no scene\n";
        return 2;
    }
    std::vector<SceneRun> runs;
    if (!PlanBatch(options, defaultModule, &runs, &error)) {
        std::cerr << "qxhost: " << WithoutControls(error) << '\n';
        return 2;
    }
    if (asksModule && !ModuleServesTheScripts(options, self)) return 2;
    if (!options.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(SystemPath(options.outDir), ec);
        if (!fs::is_directory(SystemPath(options.outDir), ec)) {
            std::cerr << "qxhost: batch: " << WithoutControls(options.outDir) << ": cannot be made a folder to save in"
                      << (ec ? ": " + ec.message() : std::string()) << '\n';
            return 2;
        }
    }
    std::ofstream summaryFile;
    if (!options.summary.empty()) {
        errno = 0;
        summaryFile.open(SystemPath(options.summary), std::ios::binary | std::ios::trunc);
        // The stream opens through the C library, which says why it could not.
        if (!summaryFile) {
            std::cerr << "qxhost: batch: " << options.summary << ": the summary cannot be written"
                      << (errno ? std::string(": ") + std::strerror(errno) : "") << '\n';
            return 2;
        }
    }
    std::ostream* summary = options.summary.empty() ? nullptr : &summaryFile;
    std::vector<std::string> resumeInputs = options.scripts;
    if (!options.noModule) resumeInputs.push_back(options.module.empty() ? defaultModule : options.module);

    const std::size_t jobs =
        std::min<std::size_t>(options.jobs ? options.jobs : ProcessorCount(), Children::MostAtOnce());
    int status = 0;
    int stopSignal = 0;
    {
        Scheduler scheduler(runs, options, self, jobs, resumeInputs, summary);
        while (!scheduler.Finished()) scheduler.Step();
        scheduler.ClearProgress();
        status = Report(runs, scheduler, summary, Seconds(Clock::now() - begun));
        if (summary && !summaryFile.good()) {
            std::cerr << "qxhost: batch: " << options.summary << ": the summary could not be written whole\n";
            status = std::max(status, 3);
        }
        stopSignal = scheduler.StopSignal();
    }
    handed.Remove();  // before a signal ends the batch
    // The batch's signals are held until its children are gone.
    if (stopSignal) EndBySignal(stopSignal);
    return status;
}

}  // namespace qxhost::batch
