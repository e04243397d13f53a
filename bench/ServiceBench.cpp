// The host's services at scale: `select` and every paste command over
// 1,000, 10,000 and 100,000 selected nulls (nine channels of two keys each,
// seven of eight items in 8-deep parent chains), and single service calls,
// with the event log off as under --quiet. Beside each, its floor: the same
// work done on flat arrays with no host or module layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/host/ModuleDescriptor.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"
#include "qxhost/services/Services.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

using namespace qxhost;

constexpr int ChainDepth = 8;

std::string NullName(int i) { return "n" + std::to_string(i); }

// A quiet host with the module linked in and `count` nulls, all selected.
struct BenchHost {
    EventLog log{nullptr};
    std::unique_ptr<Host> host;
    std::vector<SceneItemId> ids;

    explicit BenchHost(int count) {
        host = std::make_unique<Host>(log);
        std::string error;
        if (!host->AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error)) throw std::runtime_error(error);
        Scene& scene = host->GetScene();
        ids.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Item* item = scene.AddItem(ItemKind::Object, NullName(i));
            for (std::size_t c = 0; c < MotionChannelCount; ++c) {
                Envelope& envelope = item->ChannelAt(c)->envelope;
                envelope.CreateKey(0, (i % 97) * 0.01 + static_cast<double>(c));
                envelope.CreateKey(1, (i % 89) * 0.01 + static_cast<double>(c));
            }
            if (i % ChainDepth != 0) scene.SetParent(item->Id(), ids.back());
            ids.push_back(item->Id());
            scene.selection.Add(item->Id());
        }
    }

    // Runs a script; the benchmark fails with its message when it does not
    // succeed.
    bool Run(benchmark::State& state, const std::vector<Statement>& statements) {
        std::string error;
        if (host->Run(statements, &error) == ExitStatus::Success) return true;
        state.SkipWithError(error.c_str());
        return false;
    }
};

std::vector<Statement> Parse(const std::string& text) {
    std::vector<Statement> statements;
    std::string error;
    if (!ParseScript("bench.qxs", text, &statements, &error)) throw std::runtime_error(error);
    return statements;
}

void PerItem(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// --- select -----------------------------------------------------------------

void Select(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    BenchHost bench(count);
    std::string script = "select";
    for (int i = 0; i < count; ++i) script += " " + NullName(i);
    const std::vector<Statement> statements = Parse(script);
    for (auto _ : state)
        if (!bench.Run(state, statements)) break;
    PerItem(state);
}
BENCHMARK(Select)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Floor: each name found in a hash index of names and appended to a list,
// each item once (marked in a flat array by its number).
void FloorSelect(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::unordered_map<std::string, SceneItemId> index;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(NullName(i));
        index.emplace(names.back(), 0x10000000u + static_cast<SceneItemId>(i));
    }
    for (auto _ : state) {
        std::vector<SceneItemId> selection;
        std::vector<char> selected(static_cast<std::size_t>(count), 0);
        for (const std::string& name : names) {
            const SceneItemId id = index.find(name)->second;
            char& mark = selected[id - 0x10000000u];
            if (!mark) {
                mark = 1;
                selection.push_back(id);
            }
        }
        benchmark::DoNotOptimize(selection.data());
    }
    PerItem(state);
}
BENCHMARK(FloorSelect)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- paste commands -----------------------------------------------------------

void Paste(benchmark::State& state, const char* command) {
    BenchHost bench(static_cast<int>(state.range(0)));
    // Copy the last item's vectors first, so every paste has values to key.
    const std::vector<Statement> copy = Parse("run QX_vCopy_MemVec\n");
    const std::vector<Statement> paste = Parse(std::string("run ") + command + "\n");
    if (!bench.Run(state, copy)) return;
    for (auto _ : state)
        if (!bench.Run(state, paste)) break;
    PerItem(state);
}

#define PASTE_BENCHMARK(Name, command)                                        \
    void Name(benchmark::State& state) { Paste(state, command); }            \
    BENCHMARK(Name)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

PASTE_BENCHMARK(PastePosition, "QX_vPaste_Pos");
PASTE_BENCHMARK(PasteRotation, "QX_vPaste_Rot");
PASTE_BENCHMARK(PasteScale, "QX_vPaste_Scl");
PASTE_BENCHMARK(PastePivotPosition, "QX_vPaste_pPos");
PASTE_BENCHMARK(PastePivotRotation, "QX_vPaste_pRot");
PASTE_BENCHMARK(PasteWorldPosition, "QX_vPaste_wPos");
PASTE_BENCHMARK(PasteWorldRotation, "QX_vPaste_wRot");

// Floor of a local paste: three keys an item set at the current time in
// flat arrays of sorted key times and values.
void FloorKeyWrites(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    struct FlatEnvelope {
        std::vector<double> times{0, 1};
        std::vector<double> values{0, 0};
    };
    std::vector<FlatEnvelope> envelopes(count * 3);
    const double values[3] = {1, 2, 3};
    double time = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                FlatEnvelope& e = envelopes[i * 3 + static_cast<std::size_t>(c)];
                auto at = std::lower_bound(e.times.begin(), e.times.end(), time);
                e.values[static_cast<std::size_t>(at - e.times.begin())] = values[c];
            }
        benchmark::ClobberMemory();
    }
    PerItem(state);
}
BENCHMARK(FloorKeyWrites)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- single service calls -------------------------------------------------------

// One call of the entries a drag or a paste makes per item and channel,
// over the first N of the 100,000 items in turn: 64 items stay in the
// cache and show the service's own cost; all 100,000 add the memory
// latency of reaching each item's data.
struct CallBench {
    BenchHost bench{100000};
    const ItemInfo3& items = ItemInfoRecord()->base.base;
    const ChannelInfo& channels = *ChannelInfoRecord();
    const AnimationEnvelopes& envelopes = *EnvelopesRecord();
    std::vector<ChannelGroupId> groups;
    std::vector<ChannelId> firstChannels;
    std::vector<EnvelopeId> firstEnvelopes;

    CallBench() {
        for (SceneItemId id : bench.ids) {
            groups.push_back(items.channelGroup(id));
            firstChannels.push_back(channels.nextChannel(groups.back(), nullptr));
            firstEnvelopes.push_back(channels.channelEnvelope(firstChannels.back()));
        }
    }
    std::size_t Size() const { return bench.ids.size(); }
};

CallBench& SharedCallBench() {
    static CallBench bench;
    return bench;
}

template <class Call>
void ServiceCall(benchmark::State& state, Call call) {
    CallBench& b = SharedCallBench();
    if (Host::Active() != b.bench.host.get()) {
        state.SkipWithError("another host became the active one");
        return;
    }
    const std::size_t size = std::min(b.Size(), static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        call(b, i);
        if (++i == size) i = 0;
    }
}

void CallParam(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) {
        double v[3];
        b.items.param(b.bench.ids[i], ParamPosition, 0.5, v);
        benchmark::DoNotOptimize(v);
    });
}
BENCHMARK(CallParam)->Arg(64)->Arg(100000);

void CallChannelGroup(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) { benchmark::DoNotOptimize(b.items.channelGroup(b.bench.ids[i])); });
}
BENCHMARK(CallChannelGroup)->Arg(64)->Arg(100000);

void CallNextChannel(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) {
        benchmark::DoNotOptimize(b.channels.nextChannel(b.groups[i], b.firstChannels[i]));
    });
}
BENCHMARK(CallNextChannel)->Arg(64)->Arg(100000);

void CallChannelEnvelope(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) {
        benchmark::DoNotOptimize(b.channels.channelEnvelope(b.firstChannels[i]));
    });
}
BENCHMARK(CallChannelEnvelope)->Arg(64)->Arg(100000);

void CallFindKey(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) {
        benchmark::DoNotOptimize(b.envelopes.findKey(b.firstEnvelopes[i], 0));
    });
}
BENCHMARK(CallFindKey)->Arg(64)->Arg(100000);

void CallKeySet(benchmark::State& state) {
    ServiceCall(state, [](CallBench& b, std::size_t i) {
        KeyId key = b.envelopes.findKey(b.firstEnvelopes[i], 0);
        double value = 0.25;
        benchmark::DoNotOptimize(b.envelopes.keySet(b.firstEnvelopes[i], key, KeyTagValue, &value));
    });
}
BENCHMARK(CallKeySet)->Arg(64)->Arg(100000);

// Floor of a call: through a function pointer, an array index into the
// 100,000 items' records and a value read, as a service call must do at
// the least.
struct FlatRecord {
    double value;
    std::uint64_t generation;
};
std::vector<FlatRecord> flatRecords(100000, FlatRecord{1.5, 7});
double FlatCall(std::size_t index) {
    const FlatRecord& r = flatRecords[index];
    return r.generation == 7 ? r.value : 0;
}
double (*volatile flatCall)(std::size_t) = FlatCall;

void FloorCall(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flatCall(i));
        if (++i == size) i = 0;
    }
}
BENCHMARK(FloorCall)->Arg(64)->Arg(100000);

}  // namespace
