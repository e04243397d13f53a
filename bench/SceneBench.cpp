// Scene files at scale. The scene: nulls in chains eight deep (seven of
// every eight parented to the one before), each with nine motion channels
// of two keys written with 17 significant digits, as Layout 9 writes them:
// about 950 bytes of file an item.
//
// Each goal is a ratio to a floor measured in the same run:
// - LoadFloor: the file read whole and every number of every line parsed
//   with std::from_chars. LoadFile is held to 2x it.
// - SaveFloor: a copy of the file's text. An unchanged save is held to it;
//   a save after keying N envelopes grows with N, not with the scene.
// - DurableWriteFloor: the file's bytes written to a new file, flushed,
//   renamed over the target, the folder flushed. An unchanged save to the
//   disk (SaveUnchangedToDisk) is held to 1.5x it.
// - Memory: the heap's peak while a file is read, per item, counted by the
//   allocation functions below (the file's own bytes included).
// Sizes 1,000, 10,000 and 100,000 items show the growth.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"
#include "qxhost/script/Script.h"

// --- heap accounting -------------------------------------------------------
// Counting is off except while a memory benchmark reads a file, so the other
// benchmarks of this binary pay one predictable branch per allocation.

namespace {

bool counting = false;
long long liveBytes = 0;
long long peakBytes = 0;

// What the heap spends on a block: its usable size and the allocator's
// word in front of it.
long long BlockCost(void* block) { return static_cast<long long>(malloc_usable_size(block)) + 8; }

void* Allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (counting) {
        liveBytes += BlockCost(block);
        if (liveBytes > peakBytes) peakBytes = liveBytes;
    }
    return block;
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    if (counting) liveBytes -= BlockCost(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace {

using namespace qxhost;

constexpr int ChainDepth = 8;

std::string SceneText(int items) {
    std::string out = "LWSC\n5\n\nFirstFrame 1\nLastFrame 60\nPreviewFirstFrame 0\nPreviewLastFrame 60\n"
                      "CurrentFrame 0\nFramesPerSecond 30\n\n";
    out.reserve(static_cast<std::size_t>(items) * 1000 + 1000);
    char line[160];
    for (int i = 0; i < items; ++i) {
        std::snprintf(line, sizeof line, "AddNullObject %08x Null %d\nObjectMotion\nNumChannels 9\n", 0x10000000 + i, i);
        out += line;
        for (int c = 0; c < 9; ++c) {
            // Positions moved, rotations at 0, scales at 1.
            const double first = c >= 6 ? 1.0 : c >= 3 ? 0.0 : (i % 97) * 0.10000000000000001 + c * 0.033333333333333333;
            const double second = c >= 3 ? first : first + 0.66666666666666663;
            std::snprintf(line, sizeof line,
                          "Channel %d\n{ Envelope\n  2\n  Key %.17g 0 0 0 0 0 0 0 0\n"
                          "  Key %.17g 2.0333333333333332 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
                          c, first, second);
            out += line;
        }
        if (i % ChainDepth != 0) {
            std::snprintf(line, sizeof line, "ParentItem %08x\n", 0x10000000 + i - 1);
            out += line;
        }
        out += "\n";
    }
    out += "AmbientColor 1 1 1\n\nViewConfiguration 0\nDefineView 0\nViewType 7\n";
    return out;
}

// The scene file of `items` items, written once per run into the build's
// temporary folder.
const std::string& ScenePath(int items) {
    static std::map<int, std::string> paths;
    auto found = paths.find(items);
    if (found != paths.end()) return found->second;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qxbench-scene-" + std::to_string(items) + ".lws");
    const std::string text = SceneText(items);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    return paths.emplace(items, path.string()).first->second;
}

std::string ReadWhole(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    std::fseek(file, 0, SEEK_END);
    text.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

void SetItemCounters(benchmark::State& state, int items, std::size_t bytes) {
    state.counters["items"] = items;
    state.counters["ns_per_item"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

struct Loaded {
    Scene scene;
    LwsDocument document;
};

// The floor of a load: the file read whole, then every word of every line
// that starts like a number parsed with std::from_chars.
void LoadFloor(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string& path = ScenePath(items);
    std::size_t size = 0;
    for (auto _ : state) {
        auto held = std::make_unique<std::string>(ReadWhole(path));
        const std::string& text = *held;
        size = text.size();
        double sum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
            const char* word = p;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
            if (word < p && ((*word >= '0' && *word <= '9') || *word == '-' || *word == '.')) {
                double value = 0;
                std::from_chars(word, p, value);
                sum += value;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        held.reset();
        state.ResumeTiming();
    }
    SetItemCounters(state, items, size);
}
BENCHMARK(LoadFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void LoadFile(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string& path = ScenePath(items);
    for (auto _ : state) {
        auto loaded = std::make_unique<Loaded>();
        LwsError error;
        if (!ReadLwsFile(path, loaded->scene, loaded->document, error)) state.SkipWithError(error.Text().c_str());
        benchmark::DoNotOptimize(loaded->scene.ItemCount());
        // Letting the scene go is not part of the load.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    SetItemCounters(state, items, std::filesystem::file_size(path));
}
BENCHMARK(LoadFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor of a save: a copy of the file's text.
void SaveFloor(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string text = ReadWhole(ScenePath(items));
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy.data());
    }
    SetItemCounters(state, items, text.size());
}
BENCHMARK(SaveFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

Loaded LoadScene(int items) {
    Loaded loaded;
    LwsError error;
    ReadLwsFile(ScenePath(items), loaded.scene, loaded.document, error);
    return loaded;
}

// Saves the loaded scene once an iteration.
void SaveLoop(benchmark::State& state, const Loaded& loaded, int items,
              std::string (*format)(const Scene&, const LwsDocument&) = FormatLws) {
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string saved = format(loaded.scene, loaded.document);
        size = saved.size();
        benchmark::DoNotOptimize(saved.data());
    }
    SetItemCounters(state, items, size);
}

void SaveUnchanged(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    SaveLoop(state, LoadScene(items), items);
}
BENCHMARK(SaveUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same save parsing every item's owned lines again instead of trusting
// the values as loaded: what that trust saves.
void SaveUnchangedComparingEveryLine(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    SaveLoop(state, LoadScene(items), items, FormatLwsComparingEveryLine);
}
BENCHMARK(SaveUnchangedComparingEveryLine)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A save after one key is set on every hundredth item: the save rewrites
// what changed, item count / 100 envelopes.
void SaveKeyedEveryHundredth(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    Loaded loaded = LoadScene(items);
    for (int i = 0; i < items; i += 100)
        loaded.scene.FindItem(0x10000000 + i)->ChannelAt(0)->envelope.CreateKey(1, 0.5);
    SaveLoop(state, loaded, items);
}
BENCHMARK(SaveKeyedEveryHundredth)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A durable write of a scene's bytes, the floor of a save to the disk: a
// new file beside the target written, flushed, renamed over it, and the
// folder flushed.
void DurableWriteFloor(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string text = ReadWhole(ScenePath(items));
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string target = (folder / "qxbench-durable.lws").string();
    const std::string temporary = target + ".tmp";
    for (auto _ : state) {
        const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) {
            state.SkipWithError("cannot create the file");
            break;
        }
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t done = ::write(file, text.data() + at, text.size() - at);
            if (done <= 0) break;
            at += static_cast<std::size_t>(done);
        }
        ::fsync(file);
        ::close(file);
        ::rename(temporary.c_str(), target.c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
    std::filesystem::remove(target);
    SetItemCounters(state, items, text.size());
}
BENCHMARK(DurableWriteFloor)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An unchanged save to the disk as qxhost saves (WriteLwsFile), held to
// 1.5x DurableWriteFloor.
void SaveUnchangedToDisk(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const Loaded loaded = LoadScene(items);
    const std::string target = (std::filesystem::temp_directory_path() / "qxbench-saved.lws").string();
    for (auto _ : state) {
        LwsError error;
        if (!WriteLwsFile(target, loaded.scene, loaded.document, error)) {
            state.SkipWithError(error.Text().c_str());
            break;
        }
    }
    std::filesystem::remove(target);
    SetItemCounters(state, items, ReadWhole(ScenePath(items)).size());
}
BENCHMARK(SaveUnchangedToDisk)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A save of the 100,000-item scene after keying N envelopes: the part above
// SaveUnchanged grows with N.
void SaveKeyedEnvelopes(benchmark::State& state) {
    constexpr int Items = 100000;
    const int keyed = static_cast<int>(state.range(0));
    Loaded loaded = LoadScene(Items);
    for (int n = 0; n < keyed; ++n)
        loaded.scene.FindItem(0x10000000 + (n * 7919) % Items)->ChannelAt(n % 9)->envelope.CreateKey(1, 0.5);
    for (auto _ : state) {
        const std::string saved = FormatLws(loaded.scene, loaded.document);
        benchmark::DoNotOptimize(saved.data());
    }
    state.counters["envelopes"] = keyed;
}
BENCHMARK(SaveKeyedEnvelopes)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The heap's peak while the file is read, and what stays once it is read,
// in bytes an item.
void LoadMemory(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string& path = ScenePath(items);
    long long peak = 0, kept = 0;
    for (auto _ : state) {
        liveBytes = peakBytes = 0;
        counting = true;
        {
            Loaded loaded;
            LwsError error;
            if (!ReadLwsFile(path, loaded.scene, loaded.document, error)) state.SkipWithError(error.Text().c_str());
            kept = liveBytes;
        }
        counting = false;
        peak = peakBytes;
    }
    state.counters["items"] = items;
    state.counters["file_bytes_per_item"] = static_cast<double>(std::filesystem::file_size(path)) / items;
    state.counters["peak_bytes_per_item"] = static_cast<double>(peak) / items;
    state.counters["kept_bytes_per_item"] = static_cast<double>(kept) / items;
}
BENCHMARK(LoadMemory)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A parent chain 100,000 items deep: the hierarchy checks stay linear.
void LoadDeepChain(benchmark::State& state) {
    static const std::string text = [] {
        std::string out = "LWSC\n5\n\n";
        char line[64];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(line, sizeof line, "AddNullObject %08x N\n", 0x10000000 + i);
            out += line;
            if (i > 0) {
                std::snprintf(line, sizeof line, "ParentItem %08x\n", 0x10000000 + i - 1);
                out += line;
            }
        }
        return out;
    }();
    for (auto _ : state) {
        Scene scene;
        LwsDocument document;
        LwsError error;
        if (!ReadLwsText(text, "chain.lws", scene, document, error)) state.SkipWithError(error.Text().c_str());
        benchmark::DoNotOptimize(scene.ItemCount());
    }
}
BENCHMARK(LoadDeepChain)->Unit(benchmark::kMillisecond);

void FindAndEvaluateInLongEnvelope(benchmark::State& state) {
    Envelope envelope;
    const int keys = static_cast<int>(state.range(0));
    for (int k = 0; k < keys; ++k) envelope.CreateKey(k / 30.0, k % 7);
    int frame = 0;
    for (auto _ : state) {
        frame = (frame + 7919) % keys;
        benchmark::DoNotOptimize(envelope.FindKeyIndex(frame * (1.0 / 30.0)));
        benchmark::DoNotOptimize(envelope.Evaluate(frame / 30.0 + 0.01));
    }
}
BENCHMARK(FindAndEvaluateInLongEnvelope)->Range(16, 1 << 20);

// A script's parse: the heap's peak while it is parsed, and what the
// parsed statements keep, in bytes a byte of script, for three shapes:
// 0 short statements (`count`, 6 bytes a line), 1 keys (`key A position.x
// T 1`, 20-22 bytes), 2 one line of a million-word `select` (2 bytes a word).
// Sizes of about 1 and 10 MB show the growth.
std::string ScriptOfShape(int shape, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 64);
    if (shape == 2) text = "select";
    while (text.size() < bytes) {
        if (shape == 0) text += "count\n";
        else if (shape == 1) text += "key A position.x " + std::to_string(text.size() % 1000) + " 1\n";
        else text += " A";
    }
    return text;
}

void ScriptMemory(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const std::string text = ScriptOfShape(shape, static_cast<std::size_t>(state.range(1)));
    long long peak = 0, kept = 0;
    for (auto _ : state) {
        liveBytes = peakBytes = 0;
        counting = true;
        {
            std::vector<Statement> statements;
            std::string error;
            if (!ParseScript("a-script-name-longer-than-fifteen.qxs", text, &statements, &error))
                state.SkipWithError(error.c_str());
            kept = liveBytes;
        }
        counting = false;
        peak = peakBytes;
    }
    state.counters["script_bytes"] = static_cast<double>(text.size());
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
    state.counters["kept_per_byte"] = static_cast<double>(kept) / static_cast<double>(text.size());
}
BENCHMARK(ScriptMemory)
    ->ArgsProduct({{0, 1, 2}, {1 << 20, 10 << 20}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
