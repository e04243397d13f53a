// Any script run through the host with the module linked in, over a small
// rig: no crash, no hang, no sanitizer finding, and a run that stops says
// why. The input's length picks the log's format and --fail-on, so both
// are fuzzed with every script; every JSON line must parse as one object. Files the script names (load, save, draw, picture) are put in a
// folder of the fuzzer's own, under names made of their safe characters;
// each run's saves are undone at its end, as a failed run's are. Two files
// there are the run's inputs, a scene and the script, so that a script can
// name an output that collides with an input (refused) or load the scene.
// Whatever the script built must save, read back and save again to the
// same text.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/VectorMemory.h"
#include "module/HostBinding.h"
#include "qxhost/Host.h"
#include "qxhost/io/SaveTarget.h"
#include "qxhost/lws/LwsWriter.h"
#include "qxhost/text/NumberText.h"
#include "qxhost/text/TextQuote.h"
#include "qxhost/script/Script.h"
#include "qxhost/script/StatementTable.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

namespace fs = std::filesystem;

// Parents turned, scaled and pivoted, a camera, a bone, a target, keys.
constexpr std::string_view Rig =
    "null Root\n"
    "position Root 1 2 3\nrotation Root 90 10 -20\nscale Root 2 1 0.5\npivot Root 0.5 0 0\n"
    "pivotrotation Root 0 45 0\n"
    "object Arm parent Root\nposition Arm 0 1 0\nbone Bone of Arm\n"
    "camera Cam parent Arm\nlight Lamp\ntarget Lamp Arm\n"
    "time 1\nposition Arm 2 1 0\nscale Cam 1 2 3\ntime 0\n"
    "select Arm Cam\n";

// The process's own folder, removed when the fuzzer exits.
struct OwnFolder {
    fs::path path;
    OwnFolder() : path(fs::temp_directory_path() / ("qxhost-fuzz-" + std::to_string(getpid()))) {
        fs::create_directories(path);
    }
    ~OwnFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const fs::path& Folder() {
    static const OwnFolder folder;
    return folder.path;
}

// The file name inside the folder for what the script named: its letters,
// digits, dots and dashes, at most 32 of them ("" gives "file").
std::string Confined(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || (c == '.' && !safe.empty());
        if (keep && safe.size() < 32) safe += c;
    }
    return (Folder() / (safe.empty() ? "file" : safe)).string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a save must keep of a scene, as text (numbers in the log's form, so
// that NaN equals NaN). An object is named after its object file.
std::string Summary(const qxhost::Scene& scene) {
    using namespace qxhost;
    std::string out = FormatNumber(scene.framesPerSecond) + " " + std::to_string(scene.previewFirst) + " " +
                      std::to_string(scene.previewLast) + " " + std::to_string(scene.renderFirst) + " " +
                      std::to_string(scene.renderLast) + "\n";
    auto triple = [](const Triple& t) {
        return FormatNumber(t[0]) + " " + FormatNumber(t[1]) + " " + FormatNumber(t[2]);
    };
    for (const Item* item : scene.ItemsInOrder()) {
        std::string name = item->name;
        if (!item->ObjectPath().empty()) {
            const std::size_t slash = item->ObjectPath().find_last_of("/\\:");
            name = slash == std::string::npos ? item->ObjectPath() : item->ObjectPath().substr(slash + 1);
        }
        out += std::to_string(static_cast<int>(item->Kind())) + " " + QuoteText(name) + " parent " +
               std::to_string(item->Parent() != 0) + " target " + std::to_string(item->Target() != 0) + " pivot " +
               triple(item->pivotPosition) + " / " + triple(item->pivotRotationDegrees) + " locks " +
               std::to_string(item->lockedChannels) + "\n";
        for (const auto& vector : item->controllers)
            out += " controllers " + std::to_string(vector[0]) + " " + std::to_string(vector[1]) + " " +
                   std::to_string(vector[2]);
        for (const MotionHandler& handler : item->MotionHandlers())
            out += " plugin " + QuoteText(handler.server) + (handler.enabled ? " on" : " off");
        for (std::size_t c = 0; c < item->ChannelCount(); ++c) {
            const Envelope& envelope = item->ChannelAt(c)->envelope;
            for (std::size_t k = 0; k < envelope.KeyCount(); ++k)
                out += " key " + std::to_string(c) + " " + FormatNumber(envelope.KeyAt(k).time) + " " +
                       FormatNumber(envelope.KeyAt(k).value);
        }
        out += "\n";
    }
    return out;
}

// What may have stopped a save that should work: the folder, the last
// system error, the files open.
std::string Surroundings() {
    const int error = errno;
    std::error_code ignored;
    std::size_t open = 0;
    for (auto i = fs::directory_iterator("/proc/self/fd", ignored); i != fs::directory_iterator(); i.increment(ignored))
        ++open;
    return std::string(fs::is_directory(Folder(), ignored) ? "folder there" : "folder gone") + ", errno " +
           std::to_string(error) + ", " + std::to_string(open) + " open files";
}

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qxhost;
    const std::string text = std::string(Rig) + std::string(reinterpret_cast<const char*>(data), size);
    std::vector<Statement> statements;
    std::string error;
    if (!ParseScript("fuzz.qxs", text, &statements, &error)) return 0;
    // The confined names, which the statements' words view, for the run.
    std::deque<std::string> confined;
    for (Statement& statement : statements) {
        const std::string_view name = statement.form->name;
        // Unloading would leave the rest of the script without its module.
        if (name == "unload" || name == "reload") return 0;
        for (Arg& arg : statement.args)
            if (arg.role == "FILE") arg.SetWord(confined.emplace_back(Confined(arg.Text())));
    }
    VectorMemory = VectorMemoryRecord{};
    ReferenceItem = 0;

    const std::string saved = (Folder() / "saved.lws").string(), again = (Folder() / "again.lws").string();
    const std::string input = (Folder() / "input.lws").string(), script = (Folder() / "fuzz.qxs").string();
    std::string before;
    {
        RunOutputs outputs;
        if (!std::filesystem::exists(input)) {
            std::ofstream(input, std::ios::binary) << "LWSC\n3\n\nAddNullObject Input\n";
            std::ofstream(script, std::ios::binary) << "# the script's stand-in\n";
        }
        if (!outputs.NoteInput(input, "scene", &error) || !outputs.NoteInput(script, "script", &error))
            Fault("inputs: " + error);
        {
            std::ostringstream out;
            const LogFormat format = size % 2 ? LogFormat::Jsonl : LogFormat::Text;
            EventLog log(&out, format);
            Host host(log);
            host.failOn = static_cast<FailOn>(size / 2 % 3);
            if (!host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error)) Fault("module: " + error);
            const ExitStatus status = host.Run(statements, &error);
            if (status == ExitStatus::Failure && error.empty()) Fault("a failed run that does not say why");
            if (status == ExitStatus::ServerFailed && error.find("; scene ") == std::string::npos)
                Fault("a server's failure that does not name the scene: " + error);
            if (format == LogFormat::Jsonl) {
                std::istringstream lines(out.str());
                for (std::string line; std::getline(lines, line);) {
                    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
                    if (object.is_discarded() || !object.is_object() || !object.contains("event"))
                        Fault("a JSON log line that is no event: " + line);
                }
            }
            host.DropPanelActions();
            if (FormatLws(host.GetScene(), host.Document()) !=
                FormatLwsComparingEveryLine(host.GetScene(), host.Document()))
                Fault("the save differs from the save comparing every line");
            if (!host.SaveScene(saved, &error)) Fault("the scene does not save: " + error + " (" + Surroundings() + ")");
            before = Summary(host.GetScene());
        }
        {
            EventLog log(nullptr);
            Host reader(log);
            if (!reader.LoadScene(saved, &error)) Fault("the saved scene does not read back: " + error);
            const std::string after = Summary(reader.GetScene());
            if (after != before) Fault("the saved scene reads back different:\n" + before + "---\n" + after);
            if (!reader.SaveScene(again, &error)) Fault("the read scene does not save: " + error);
            if (ReadAll(again) != ReadAll(saved)) Fault("the scene saved again differs from the first save");
        }
        outputs.Undo();
    }
    std::error_code ignored;
    fs::remove(saved, ignored);
    fs::remove(again, ignored);
    for (auto entry = fs::directory_iterator(Folder(), ignored); entry != fs::directory_iterator(); ++entry)
        if (entry->path() != input && entry->path() != script)
            Fault("a run's saves were not undone: " + entry->path().filename().string());
    return 0;
}
