// qxhost: the headless host. Loads the module as Layout does, serves it a
// scene, plays the user from scripts and writes the event log.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "qxhost/ExitStatus.h"
#include "qxhost/Host.h"
#include "qxhost/batch/Batch.h"
#include "qxhost/batch/ChildProcess.h"
#include "qxhost/io/Console.h"
#include "qxhost/io/InputFile.h"
#include "qxhost/io/Path.h"
#include "qxhost/io/SaveSignals.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/log/EventLog.h"
#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"
#include "qxhost/text/TextQuote.h"
#include "qxtools/Version.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace qxhost;

namespace {

constexpr char Version[] = "qxhost " QX_VERSION_TEXT;

// Printed on standard output by --help, with the statement list from StatementHelp after it, and
// on standard error without that list when no script is given. The defaults and limits named here
// are plain text: the 4095 for --build, for instance, is repeated in Options and in ParseOptions,
// and the three must change together.
constexpr char Usage[] = R"(usage: qxhost [OPTIONS] [SCRIPT...]
       qxhost batch [-j N] [--out-dir DIR] ... --script FILE... SCENE...

Loads the module, serves it a scene, runs the scripts in order and writes
the event log. Every script is parsed whole before the first one runs.

Options:
  --module PATH   the module to load (default: QX_cRotate.p beside the
                  program's own file, also when started through a link or PATH)
  --no-module     load no module (scene statements only)
  --scene FILE    load this scene before the first script
  --build N       host build number 0-4095 (default 4095)
  --out FILE      save the scene when the scripts have run; a run that ends
                  non-zero leaves no file it saved (--out, save, pictures).
                  No output (--out, --log, save, pictures) may be an input
                  (scene, module, script, a loaded scene) by another name,
                  except --out over --scene: the scene saved in place
  --dry-run       everything as usual, but the --out scene is not written
  --log FILE      write the event log there instead of standard output
  --quiet         write no event log (expect still works; a failed expect
                  is reported on standard error)
  --check         parse the scripts and load the module, and check that it
                  serves every run and tool name; run nothing
  --log-format text|jsonl
                  the event log as text lines (default), or as JSON Lines:
                  one object a line, "event" its kind (see the manual)
  --fail-on LIST  a comma list of error, warning, unchanged: exit 1 also
                  when a server fails: its activation returns non-zero, or
                  it shows an error message (with warning, a warning too);
                  standard error names the server, the script line and the
                  scene; unchanged: when the --out save would leave the
                  scene byte for byte as it was ("SCENE: nothing changed")
  -               as SCRIPT: read the script from standard input
  -h, --help      this text
  --version       the version

qxhost batch runs the scripts over many scenes, each in a process of its
own (qxhost batch --help).

Exit status: 0 the scripts ran to the end; 1 an expect did not hold (or,
with --fail-on, a server failed or the save changed nothing); 2 bad usage,
a bad scene or script, a statement that cannot be carried out, or a module
that cannot be loaded.

The status a server's activation returns (log: status SERVER CODE):
  commands (LayoutGeneric)  0 done, also when there was nothing to do (no
                            selection, too few items, a panel cancelled);
                            2 a service the command needs is missing, and
                            nothing was changed
  tools (LayoutTool)        0 the tool is active; 3 the tool could not be
                            created (out of memory, or a service missing)

Scripts: one statement a line; # starts a comment (a lone # word, or a line's
first non-blank character); "quoted text" with \", \\ and \xHH; ITEM is a name or #HEXID; angles
in degrees where statements take angles; TIME in seconds; TOL defaults to
1e-9. The manual is qxhost.html beside the program in its package
(docs/qxhost.md in the source tree).

)";

struct Options {
    std::string module;
    bool noModule = false;
    std::string scene;
    unsigned build = 4095;
    std::string out;
    std::string log;
    bool quiet = false;
    bool check = false;
    LogFormat logFormat = LogFormat::Text;
    FailOn failOn = FailOn::Nothing;
    bool failUnchanged = false;
    bool dryRun = false;
    std::vector<std::string> scripts;
};

ExitStatus Refuse(const std::string& message) {
    // One line, whatever the names in it hold (a batch reads it as one).
    std::cerr << "qxhost: " << WithoutControls(message) << '\n';
    return ExitStatus::Failure;
}

// error, warning and unchanged, in a comma list; false for anything else.
bool ParseFailOn(const std::string& list, Options* options) {
    std::size_t from = 0;
    do {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string word = list.substr(from, comma - from);
        if (word == "error" && options->failOn == FailOn::Nothing) options->failOn = FailOn::Error;
        else if (word == "warning") options->failOn = FailOn::Warning;
        else if (word == "unchanged") options->failUnchanged = true;
        else if (word != "error") return false;
        from = comma + 1;
    } while (from <= list.size());
    return true;
}

// Fills *options; returns Success to run, or the status to exit with.
ExitStatus ParseOptions(const std::vector<std::string>& argv, Options* options, bool* exitNow) {
    *exitNow = false;
    bool sceneGiven = false, outGiven = false, logGiven = false;
    const std::size_t argc = argv.size();
    for (std::size_t i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string* into) {
            if (i + 1 >= argc) return false;
            *into = argv[++i];
            return true;
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << Usage << "Statements:\n\n" << StatementHelp();
            *exitNow = true;
            return ExitStatus::Success;
        }
        if (arg == "--version") {
            std::cout << Version << '\n';
            *exitNow = true;
            return ExitStatus::Success;
        }
        if (arg == "--module" || arg == "--scene" || arg == "--out" || arg == "--log" || arg == "--build" ||
            arg == "--log-format" || arg == "--fail-on") {
            std::string text;
            if (!value(&text)) return Refuse(arg + " needs a value (see --help)");
            if (arg == "--module") options->module = text;
            else if (arg == "--scene" && sceneGiven) return Refuse("--scene given twice: a run works on one scene");
            else if (arg == "--scene") sceneGiven = true, options->scene = text;
            else if (arg == "--log-format" && (text == "text" || text == "jsonl"))
                options->logFormat = text == "text" ? LogFormat::Text : LogFormat::Jsonl;
            else if (arg == "--log-format") return Refuse("--log-format takes text or jsonl");
            else if (arg == "--fail-on") {
                if (!ParseFailOn(text, options))
                    return Refuse("--fail-on takes a comma list of error, warning, unchanged, not '" + text + "'");
            }
            else if (arg == "--out" && outGiven) return Refuse("--out given twice: a run saves one scene");
            else if (arg == "--out") outGiven = true, options->out = text;
            else if (arg == "--log" && logGiven) return Refuse("--log given twice: a run writes one log");
            else if (arg == "--log") logGiven = true, options->log = text;
            else {
                char* end = nullptr;
                long n = std::strtol(text.c_str(), &end, 10);
                if (text.empty() || *end || n < 0 || n > 4095) return Refuse("--build takes a number 0-4095");
                options->build = static_cast<unsigned>(n);
            }
        } else if (arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--check") {
            options->check = true;
        } else if (arg == "--dry-run") {
            options->dryRun = true;
        } else if (arg == "--no-module") {
            options->noModule = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Refuse("unknown option " + arg + " (see --help)");
        } else {
            options->scripts.push_back(arg);
        }
    }
    if (options->scripts.empty()) {
        std::cerr << "qxhost: no script given (- reads one from standard input)\n\n" << Usage;
        return ExitStatus::Failure;
    }
    return ExitStatus::Success;
}

// Beside the program's own file, wherever the link or PATH entry that
// started it is.
std::string DefaultModule(const std::string& argv0) {
    return PathText(SystemPath(batch::CurrentExecutable(argv0.empty() ? "qxhost" : argv0.c_str())).parent_path() /
                    "QX_cRotate.p");
}

// Whether two names lead, through their links, to one name of a file that
// exists: a hard link's other name is another place, not the scene's own.
// The names are compared as the file system compares them: on Windows a
// name in another case is the same entry, as a link's name leads to it.
bool SamePlace(const std::string& a, const std::string& b) {
    std::error_code ec, ec2;
    const std::filesystem::path first = std::filesystem::canonical(SystemPath(a), ec),
                                second = std::filesystem::canonical(SystemPath(b), ec2);
    if (ec || ec2) return false;
    auto part = first.begin(), other = second.begin();
    for (; part != first.end() && other != second.end(); ++part, ++other)
        if (FileNameKey(PathText(*part)) != FileNameKey(PathText(*other))) return false;
    return part == first.end() && other == second.end();
}

// The default module, when missing, is named with where it was looked for.
bool LoadTheModule(Host& host, const std::string& module, bool byDefault, std::string* error) {
    if (host.LoadModule(module, error)) return true;
    std::error_code ec;
    if (byDefault && !std::filesystem::exists(SystemPath(module), ec))
        *error = module + ": no such module file (the default, looked for beside the program's own file); "
                          "give the module with --module PATH";
    return false;
}

ExitStatus Main(const std::vector<std::string>& argv) {
    Options options;
    bool exitNow = false;
    ExitStatus parsed = ParseOptions(argv, &options, &exitNow);
    if (exitNow || parsed != ExitStatus::Success) return parsed;
    const bool defaultModule = options.module.empty();
    if (defaultModule) options.module = DefaultModule(argv.empty() ? std::string() : argv[0]);

    // Whatever the run saves is undone when it ends with a non-zero
    // status; every input it reads is noted there first, so that no output
    // replaces one.
    RunOutputs outputs;

    // Every script is read and parsed before anything runs.
    std::vector<std::vector<Statement>> scripts;
    std::string error;
    bool keepLog = false;
    bool readStdin = false;
    for (const std::string& name : options.scripts) {
        const std::string label = name == "-" ? "(stdin)" : name;
        try {
            std::string text;
            if (name == "-") {
                if (readStdin) return Refuse("standard input can be read only once");
                readStdin = true;
                outputs.NoteInputDescriptor(0, label, "script");
                if (!ReadStream(std::cin, label, "script", MaxScriptBytes, &text, &error)) return Refuse(error);
                // Standard input is read through stdio: a folder there fails quietly.
                if (std::ferror(stdin)) return Refuse("(stdin): cannot be read");
            } else if (!outputs.NoteInput(name, "script", &error) || !ReadScriptFile(name, &text, &error)) {
                return Refuse(error);
            }
            std::vector<Statement> statements;
            if (!AsUtf8Text(label, "script", &text, &error) || !ParseScript(label, text, &statements, &error))
                return Refuse(error);
            keepLog = keepLog || NeedsWholeLog(statements);
            scripts.push_back(std::move(statements));
        } catch (const std::bad_alloc&) {
            return Refuse(label + ": out of memory reading the script");
        }
    }

    if (options.check) {
        // Nothing is written: the module is loaded only to ask it for its servers.
        EventLog none(nullptr, options.logFormat);
        Host host(none);
        host.build = options.build;
        if (!options.noModule && !LoadTheModule(host, options.module, defaultModule, &error)) return Refuse(error);
        bool served = true;
        for (const std::vector<Statement>& statements : scripts)
            for (const std::string& problem : host.CheckServerNames(statements)) {
                std::cerr << "qxhost: " << problem << '\n';
                served = false;
            }
        return served ? ExitStatus::Success : ExitStatus::Failure;
    }

    // Before anything is opened for writing: no output names an input, and
    // the log is not the --out scene.
    if (!options.scene.empty() && !outputs.NoteInput(options.scene, "scene", &error)) return Refuse(error);
    if (!options.noModule && !outputs.NoteInput(options.module, "module", &error)) return Refuse(error);
    // The program is an input too: no output may replace it.
    if (!outputs.NoteInput(batch::CurrentExecutable(argv.empty() ? nullptr : argv[0].c_str()), "program", &error))
        return Refuse(error);
    if (!options.quiet && !(options.log.empty() ? outputs.NoteLogDescriptor(1, "standard output", &error)
                                                 : outputs.NoteLog(options.log, &error)))
        return Refuse(error);
    // The --out scene is held from here, before the log is opened: a run
    // that another run's scene is being saved over leaves that run's log alone.
    if (!options.out.empty()) {
        // A folder or a pipe as --out is refused before the scripts run, not after.
        std::string target;
        // The scene saved over itself is the one save an input may take:
        // the old file is kept aside until the run succeeds.
        if (!ResolveSaveTarget(options.out, &target, &error)) return Refuse(error);
        const bool inPlace = !options.scene.empty() && SamePlace(target, options.scene);
        if (inPlace) outputs.LetScenesReplace(options.scene);
        if ((!inPlace && !outputs.CheckOutput(options.out, target, &error)) || !outputs.Hold(target, &error))
            return Refuse(error);
    }

    std::ofstream logFile;
    std::ostream* logStream = &std::cout;
    if (options.quiet) {
        logStream = nullptr;
    } else if (!options.log.empty()) {
        // A log over a file another run is saving would destroy what that
        // run keeps to put back: the log's file is held as a save's is.
        std::string target, notRegular;
        if (ResolveSaveTarget(options.log, &target, &notRegular) && !outputs.Hold(target, &error))
            return Refuse(error);
        errno = 0;
        logFile.open(SystemPath(options.log), std::ios::binary | std::ios::trunc);
        // The stream opens through the C library, which says why it could not.
        if (!logFile)
            return Refuse(options.log + ": cannot be written" + (errno ? std::string(": ") + std::strerror(errno) : ""));
        logStream = &logFile;
    }
    EventLog log(logStream, options.logFormat);
    log.SetKeepForExpect(keepLog);
    auto owned = std::make_unique<Host>(log);
    Host& host = *owned;
    host.build = options.build;
    host.failOn = options.failOn;

    if (!options.noModule && !LoadTheModule(host, options.module, defaultModule, &error)) return Refuse(error);
    if (!options.scene.empty() && (!CheckInputFile(options.scene, "scene", MaxSceneBytes, &error) ||
                                   !host.LoadScene(options.scene, &error)))
        return Refuse(error);
    for (const std::vector<Statement>& statements : scripts) {
        ExitStatus status = host.Run(statements, &error);
        if (status == ExitStatus::Failure) return Refuse(error);
        if (status != ExitStatus::Success) {
            // With no log, standard error is the only place to say which expect failed.
            if ((options.quiet || status == ExitStatus::ServerFailed) && !error.empty())
                std::cerr << "qxhost: " << WithoutControls(error) << '\n';
            return status;
        }
    }
    host.DropPanelActions();
    if (!options.out.empty() && options.failUnchanged && !options.scene.empty() && host.SceneUnchanged(options.scene)) {
        std::cerr << "qxhost: " << options.scene << ": nothing changed\n";
        return ExitStatus::ServerFailed;
    }
    if (!options.out.empty() && !options.dryRun) {
        std::string target;
        if (!PrepareSave(options.out, &target, &error, "scene") || !host.SaveScene(target, &error)) return Refuse(error);
    }
    // A log that could not be written (a full disk, /dev/full) is no success.
    if (logStream && !logStream->flush())
        return Refuse((options.log.empty() ? std::string("standard output") : options.log) +
                      ": the event log could not be written");
    outputs.Keep();
    // Done: a stop asked for now (a batch's time limit) finds nothing to undo.
    SignalsEndWithSuccess();
    EndHostAtExit(std::move(owned));
    return ExitStatus::Success;
}

// A descriptor 0-2 that the caller closed (2>&-) would be the next file the
// host opens, and the host's own messages would land in it (the event
// log, a save): each is kept open on the null device first.
void KeepStandardDescriptorsOpen() {
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd)
        // The lowest free descriptor is this one: the lower ones are open by now.
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) (void)open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardDescriptorsOpen();
#if defined(_WIN32)
    // The same bytes in and out as on Linux: no CR added to the log, none
    // taken from a script read from standard input.
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
    // A crash ends the process with the exception's code, as a signal ends
    // it elsewhere: no dialog and no debugger that would hold up a batch.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
#endif
    std::ios::sync_with_stdio(true);
    UseConsoleText();
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    // A script named batch is given as ./batch.
    if (args.size() > 1 && args[1] == "batch")
        return qxhost::batch::BatchMain(std::vector<std::string>(args.begin() + 2, args.end()), args[0].c_str());
    InstallSignalUndo();
    int code;
    try {
        code = ExitCode(Main(args));
    } catch (const std::bad_alloc&) {
        // The run's record has been undone on the way out.
        std::fputs("qxhost: out of memory\n", stderr);
        code = ExitCode(ExitStatus::Failure);
    } catch (const std::exception& fault) {
        // A fault of the host's own, undone the same way rather than aborted.
        std::fprintf(stderr, "qxhost: internal error: %s\n", fault.what());
        code = ExitCode(ExitStatus::Failure);
    }
    std::cout.flush();
    return code;
}
