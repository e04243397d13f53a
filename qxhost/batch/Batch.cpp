#include "qxhost/batch/Batch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
#include "qxhost/io/TargetLock.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/text/TextQuote.h"

namespace qxhost::batch {

namespace fs = std::filesystem;

namespace {

constexpr char Usage[] = R"(usage: qxhost batch [-j N] [--out-dir DIR] [--fail-on error|warning]
                    [--log-format text|jsonl] [--timeout S] --script FILE... SCENE...

Runs the scripts once for each scene, each scene in a qxhost process of its
own (qxhost --scene SCENE [--out DIR/NAME] --log DIR/NAME.log SCRIPT...),
N at a time. A scene's crash or hang ends only its own run.

Options:
  -j N            runs at a time (default: one a processor; at most 63 on
                  Windows, and within the limit of open files)
  --out-dir DIR   save each scene there under its own file name NAME, its log
                  beside it as NAME.log (NAME.jsonl); without it nothing is
                  saved and no log is written. No save may land on an input.
  --script FILE   a script (give it again for more, run in that order); a
                  pipe (<(make-script), - for standard input) is read once,
                  and every run gets its text
  --scene-list FILE
                  more scenes, one file name a line (- for standard input)
  --fail-on error|warning, --log-format text|jsonl
                  passed to every run (see qxhost --help)
  --timeout S     a run that takes more than S seconds is stopped and fails
  --module PATH, --no-module, --build N
                  passed to every run
  --quiet         write no logs
  --              the words after it are scenes

On a terminal a progress line on standard error counts the scenes done. At
the end: "batch: N scenes, S saved, F failed", then a line per failed scene
with its first error (its log says it too). Exit status: the worst of the
runs (0, 1 or 2); a crash or a run stopped at its time limit counts 2.
)";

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
    if (value != "error" && value != "warning") {
        *error = "batch: --fail-on takes error or warning, not '" + value + "'";
        return false;
    }
    options->failOn = value;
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
};

// The options that take none.
struct FlagOption {
    std::string_view name;
    bool BatchOptions::*flag;
};

constexpr FlagOption FlagOptions[] = {
    {"--quiet", &BatchOptions::quiet},
    {"--no-module", &BatchOptions::noModule},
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
    int status = -1;  // -1: not run (yet)
    std::string error;
    bool saved = false;
};

// Where a started run stands: running, or asked to stop (with the batch,
// or at its time limit) and given its grace to undo its saves.
enum class RunState { Running, StoppedWithBatch, TimedOut };

struct Running {
    std::size_t run = 0;
    Clock::time_point started;
    FileState logBefore;
    RunState state = RunState::Running;
    Clock::time_point stopAsked;  // when state is not Running
};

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

// The end of a failed run in its log, so that the log says why (the run's
// own message goes to standard error, which the batch caught). `fresh`: the
// run never opened its log; what is there is an earlier one's, replaced.
void NoteFailure(const SceneRun& run, bool jsonl, const std::string& errorText, const std::string& reason,
                 bool fresh = true) {
    if (run.log.empty()) return;
    std::ofstream log(SystemPath(run.log), std::ios::binary | (fresh ? std::ios::trunc : std::ios::app));
    std::vector<std::string> texts = ErrorLines(errorText);
    if (!reason.empty()) texts.push_back(reason);
    EventLog events(&log, jsonl ? LogFormat::Jsonl : LogFormat::Text);
    for (const std::string& text : texts) events.Failed(text);
}

class Progress {
public:
    Progress(std::size_t total, bool on) : total_(total), on_(on), start_(Clock::now()) {}

    void Show(std::size_t done, std::size_t failed) {
        if (!on_) return;
        const Clock::time_point now = Clock::now();
        if (now - shown_ < std::chrono::milliseconds(100)) return;
        shown_ = now;
        const double elapsed = Seconds(now - start_);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0);
        const std::string line = "batch: " + std::to_string(done) + "/" + std::to_string(total_) + " done, " +
                                 std::to_string(failed) + " failed, " + rate + " scenes/s";
        Draw(line);
    }

    void Clear() {
        if (on_ && width_) Draw("");
    }

private:
    void Draw(const std::string& line) {
        // Blanks rather than a terminal's erase code: the Windows console
        // does not take those everywhere.
        std::string text = "\r" + line;
        if (line.size() < width_) text.append(width_ - line.size(), ' ').append("\r" + line);
        width_ = line.size();
        std::cerr << text << std::flush;
    }

    std::size_t total_;
    bool on_;
    Clock::time_point start_;
    Clock::time_point shown_{};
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

// The outcome of a run that ended: its status, its first error, and, for a
// failure, the reason noted at the end of its log. A run that did not end
// by itself may have saved before it was stopped: what it left without its
// undo is undone (TakeOver).
Outcome Judge(const SceneRun& scene, const Running& run, const EndedChild& ended, const BatchOptions& options) {
    const bool jsonl = options.logFormat == "jsonl";
    Outcome outcome;
    std::string why = FirstError(ended.errorText);
    std::string reason;
    int status = 2;
    if (run.state == RunState::StoppedWithBatch) {
        reason = "stopped with the batch";
    } else if (run.state == RunState::TimedOut) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", options.timeout);
        reason = std::string("stopped: it took more than ") + limit + " s (--timeout)";
    } else if (!ended.end.exited) {
        reason = "crashed: " + ended.end.how;
    } else if (ended.end.code > 2) {
        reason = "ended with exit status " + std::to_string(ended.end.code);
    } else {
        status = ended.end.code;
    }
    // The batch holds the scene's --out while it judges a failed run, as
    // the run did: a run that another run's scene was being saved over
    // leaves that run's files alone.
    TargetLock outLock;
    bool ours = true;
    if (status != 0 && !scene.out.empty()) ours = TakeOver(scene.out, &outLock, !reason.empty() ? &reason : nullptr);
    // A run killed or crashed may have left its scripts' saves without their undo.
    if (!reason.empty())
        for (const auto& [where, file] : options.scriptOutputs) {
            TargetLock lock;
            TakeOver(file, &lock, nullptr);
        }
    if (status == 1 && why.empty() && !scene.log.empty()) why = ExpectFailureIn(scene.log, jsonl);
    if (status != 0) {
        if (ours) NoteFailure(scene, jsonl, ended.errorText, reason, StateOf(scene.log) == run.logBefore);
        if (!reason.empty()) why = why.empty() ? reason : reason + "; " + why;
        if (why.empty()) why = "exit status " + std::to_string(status);
    }
    outcome.status = status;
    outcome.error = std::move(why);
    outcome.saved = status == 0 && !scene.out.empty();
    return outcome;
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
              bool progressLine)
        : runs_(runs),
          options_(options),
          self_(std::move(self)),
          jobs_(jobs),
          outcomes_(runs.size()),
          order_(LargestFirst(runs)),
          progressLine_(progressLine),
          progress_(runs.size(), progressLine) {}

    bool Finished() const { return (next_ >= runs_.size() || children_.StopSignal()) && running_.empty(); }

    void Step() {
        StartRuns();
        for (EndedChild& ended : children_.Wait(WaitSeconds())) {
            const Running run = running_.at(ended.id);
            running_.erase(ended.id);
            NameHandedScripts(options_, &ended.errorText);
            Finish(run.run, Judge(runs_[run.run], run, ended, options_));
        }
        StopRuns();
        progress_.Show(done_, failed_);
    }

    // After the last step.
    void ClearProgress() { progress_.Clear(); }
    int StopSignal() const { return children_.StopSignal(); }
    const std::vector<Outcome>& Outcomes() const { return outcomes_; }
    std::size_t Done() const { return done_; }
    std::size_t Failed() const { return failed_; }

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
        if (outcome.status != 0) ++failed_;
        outcomes_[index] = std::move(outcome);
    }

    void StartRuns() {
        while (running_.size() < jobs_ && next_ < runs_.size() && !children_.StopSignal()) {
            const std::size_t index = order_[next_++];
            const SceneRun& scene = runs_[index];
            std::vector<std::string> args{self_};
            args.insert(args.end(), scene.args.begin(), scene.args.end());
            Running start;
            start.run = index;
            // A log of an earlier batch is replaced, should the run fail
            // before it opens its own; never removed here, as another
            // batch's run may be writing it.
            start.logBefore = StateOf(scene.log);
            start.started = Now();
            std::string error;
            const int id = children_.Start(args, &error);
            if (id < 0) {
                TargetLock lock;
                if (scene.out.empty() || TakeOver(scene.out, &lock, nullptr))
                    NoteFailure(scene, options_.logFormat == "jsonl", "", error);
                Outcome outcome;
                outcome.status = 2;
                outcome.error = error;
                Finish(index, std::move(outcome));
                continue;
            }
            running_.emplace(id, start);
        }
    }

    // Until a run ends, a time limit or a grace falls, or the progress line is due.
    double WaitSeconds() {
        double wait = options_.timeout > 0 ? RunningClock::MostBetween : 3600;
        const Clock::time_point now = Now();
        for (const auto& [id, run] : running_) {
            if (run.state != RunState::Running)
                wait = std::min(wait, std::max(StopGrace - Seconds(now - run.stopAsked), 0.001));
            else if (options_.timeout > 0)
                wait = std::min(wait, std::max(options_.timeout - Seconds(now - run.started), 0.001));
        }
        if (progressLine_) wait = std::min(wait, 0.25);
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
    std::vector<Outcome> outcomes_;
    const std::vector<std::size_t> order_;
    std::map<int, Running> running_;
    std::size_t next_ = 0, done_ = 0, failed_ = 0;
    const bool progressLine_;
    Progress progress_;
    RunningClock clock_;
    Children children_;  // last: ended (its children killed and collected) first
};

// The closing lines on standard error; the worst status.
int Report(const std::vector<SceneRun>& runs, const Scheduler& scheduler) {
    std::size_t saved = 0;
    int worst = 0;
    for (const Outcome& outcome : scheduler.Outcomes()) {
        if (outcome.saved) ++saved;
        worst = std::max(worst, outcome.status);
    }
    if (scheduler.StopSignal())
        std::cerr << "qxhost: batch: stopped by signal " << scheduler.StopSignal() << " after " << scheduler.Done()
                  << " of " << runs.size() << " scenes\n";
    std::cerr << "batch: " << scheduler.Done() << " scenes, " << saved << " saved, " << scheduler.Failed()
              << " failed\n";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Outcome& outcome = scheduler.Outcomes()[i];
        if (outcome.status <= 0) continue;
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
    std::cerr.flush();
    return worst;
}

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
    const bool jsonl = options.logFormat == "jsonl";
    std::map<std::string, std::size_t> byName;
    std::map<std::string, std::pair<std::string, bool>> written;  // file name: its scene, and whether a log
    for (const std::string& scene : options.scenes) {
        SceneRun run;
        run.scene = scene;
        if (!options.outDir.empty()) {
            const fs::path name = SystemPath(scene).filename();
            if (name.empty() || name == "." || name == "..") {
                *error = "batch: " + scene + " names no file to save under";
                return false;
            }
            const auto [at, fresh] = byName.emplace(FileNameKey(PathText(name)), runs->size());
            run.out = PathText(SystemPath(options.outDir) / name);
            if (!fresh) {
                *error = "batch: " + (*runs)[at->second].scene + " and " + scene + " would both be saved as " +
                         run.out;
                return false;
            }
            if (!options.quiet) run.log = run.out + (jsonl ? ".jsonl" : ".log");
            // One scene's log must not be another's save (a.lws.log and
            // a.lws beside it).
            for (const std::string* output : {&run.out, &run.log}) {
                if (output->empty()) continue;
                const auto [other, added] =
                    written.emplace(FileNameKey(PathText(SystemPath(*output).filename())), std::make_pair(scene, output == &run.log));
                if (!added) {
                    const auto named = [](const std::pair<std::string, bool>& by) {
                        return (by.second ? "the log of " : "the save of ") + by.first;
                    };
                    *error = "batch: " + named(other->second) + " and " + named({scene, output == &run.log}) +
                             " would both be written to " + *output;
                    return false;
                }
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
    if (options.outDir.empty()) return true;
    for (const SceneRun& run : *runs) {
        for (const std::string* output : {&run.out, &run.log}) {
            if (output->empty()) continue;
            const std::optional<FileIdentity> id = IdentityOf(*output);
            if (!id) continue;
            const auto input = inputs.find(*id);
            if (input != inputs.end()) {
                *error = "batch: " + *output + " is the input " + input->second +
                         "; a batch never saves over its inputs (choose another --out-dir)";
                return false;
            }
        }
    }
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

namespace {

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

int BatchMain(const std::vector<std::string>& words, const char* argv0) {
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
        for (const Statement& statement : statements)
            if (const Arg* file = statement.Find("FILE"); file && std::string_view(statement.spec->name) != "load")
                options.scriptOutputs.emplace_back(statement.Where(), file->token.text);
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
    if (options.scenes.empty()) {
        std::cerr << "qxhost: batch: the scene lists name no scene\n";
        return 2;
    }
    std::vector<SceneRun> runs;
    if (!PlanBatch(options, defaultModule, &runs, &error)) {
        std::cerr << "qxhost: " << WithoutControls(error) << '\n';
        return 2;
    }
    if (!options.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(SystemPath(options.outDir), ec);
        if (!fs::is_directory(SystemPath(options.outDir), ec)) {
            std::cerr << "qxhost: batch: " << WithoutControls(options.outDir) << ": cannot be made a folder to save in"
                      << (ec ? ": " + ec.message() : std::string()) << '\n';
            return 2;
        }
    }

    const std::size_t jobs = std::min<std::size_t>(options.jobs ? options.jobs : ProcessorCount(), Children::MostAtOnce());
    int worst = 0;
    int stopSignal = 0;
    {
        Scheduler scheduler(runs, options, self, jobs, StandardErrorIsTerminal());
        while (!scheduler.Finished()) scheduler.Step();
        scheduler.ClearProgress();
        worst = Report(runs, scheduler);
        stopSignal = scheduler.StopSignal();
    }
    handed.Remove();  // before a signal ends the batch
    // The batch's signals are held until its children are gone.
    if (stopSignal) EndBySignal(stopSignal);
    return worst;
}

}  // namespace qxhost::batch
