// Scene files at scale: 100,000 nulls, each with nine keyed motion
// channels of two keys, loaded and saved; and key look-ups in a long
// envelope.
#include <benchmark/benchmark.h>

#include <string>

#include "qxhost/lws/LwsReader.h"
#include "qxhost/lws/LwsWriter.h"

namespace {

using namespace qxhost;

constexpr int NullCount = 100000;

const std::string& BigScene() {
    static const std::string text = [] {
        std::string out = "LWSC\n5\n\nFirstFrame 1\nLastFrame 60\nPreviewFirstFrame 0\nPreviewLastFrame 60\n"
                          "CurrentFrame 0\nFramesPerSecond 30\n\n";
        char id[16];
        for (int i = 0; i < NullCount; ++i) {
            std::snprintf(id, sizeof id, "%08x", 0x10000000 + i);
            out += "AddNullObject ";
            out += id;
            out += " Null ";
            out += std::to_string(i);
            out += "\nObjectMotion\nNumChannels 9\n";
            for (int c = 0; c < 9; ++c) {
                const std::string rest = c >= 6 ? "1" : std::to_string(i % 97) + "." + std::to_string(c);
                out += "Channel " + std::to_string(c) + "\n{ Envelope\n  2\n  Key " + rest +
                       " 0 0 0 0 0 0 0 0\n  Key " + rest + "5 2 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";
            }
            if (i > 0) out += "ParentItem 10000000\n";
            out += "\n";
        }
        out += "AmbientColor 1 1 1\n\nViewConfiguration 0\nDefineView 0\nViewType 7\n";
        return out;
    }();
    return text;
}

void LoadNulls(benchmark::State& state) {
    const std::string& text = BigScene();
    for (auto _ : state) {
        Scene scene;
        LwsDocument document;
        LwsError error;
        if (!ReadLwsText(text, "big.lws", scene, document, error)) state.SkipWithError(error.Text().c_str());
        benchmark::DoNotOptimize(scene.ItemCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(LoadNulls)->Unit(benchmark::kMillisecond);

void SaveNulls(benchmark::State& state) {
    Scene scene;
    LwsDocument document;
    LwsError error;
    ReadLwsText(BigScene(), "big.lws", scene, document, error);
    // One key changed on every hundredth null, so the save compares and
    // rewrites rather than hands the text back.
    for (int i = 0; i < NullCount; i += 100)
        scene.FindItem(0x10000000 + i)->ChannelAt(0)->envelope.CreateKey(1, 0.5);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string saved = FormatLws(scene, document);
        size = saved.size();
        benchmark::DoNotOptimize(saved.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(SaveNulls)->Unit(benchmark::kMillisecond);

void LoadAndSaveNulls(benchmark::State& state) {
    for (auto _ : state) {
        Scene scene;
        LwsDocument document;
        LwsError error;
        ReadLwsText(BigScene(), "big.lws", scene, document, error);
        scene.FindItem(0x10000000)->ChannelAt(0)->envelope.CreateKey(1, 0.5);
        benchmark::DoNotOptimize(FormatLws(scene, document).size());
    }
}
BENCHMARK(LoadAndSaveNulls)->Unit(benchmark::kMillisecond);

// A parent chain 100,000 items deep: the hierarchy checks stay linear.
void LoadDeepChain(benchmark::State& state) {
    static const std::string text = [] {
        std::string out = "LWSC\n5\n\n";
        char line[64];
        for (int i = 0; i < NullCount; ++i) {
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
        benchmark::DoNotOptimize(envelope.FindKey(frame * (1.0 / 30.0)));
        benchmark::DoNotOptimize(envelope.Evaluate(frame / 30.0 + 0.01));
    }
}
BENCHMARK(FindAndEvaluateInLongEnvelope)->Range(16, 1 << 20);

}  // namespace
