// QX_RotatePos over 1,000 items, each with position keys on all three
// channels at every one of 1,000 frames: one whole run (panel confirmed,
// every frame sampled, rotated and written back) through the headless
// host with the module linked in and the event log off. Beside it the
// floor: the same sampling, rotation and writing on flat arrays, with no
// host or module layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "math/Math.h"
#include "qxhost/Host.h"
#include "qxhost/script/Script.h"

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

constexpr int Items = 1000;
constexpr int Frames = 1000;

std::vector<qxhost::Statement> Parse(const std::string& name, const std::string& text) {
    std::vector<qxhost::Statement> statements;
    std::string error;
    if (!qxhost::ParseScript(name, text, &statements, &error)) std::abort();
    return statements;
}

// The scene as a scene file: nulls whose position channels are keyed at
// every frame, the other channels once.
std::string SceneText() {
    std::string out = "LWSC\n5\n\nFirstFrame 0\nLastFrame " + std::to_string(Frames - 1) +
                      "\nPreviewFirstFrame 0\nPreviewLastFrame " + std::to_string(Frames - 1) +
                      "\nCurrentFrame 0\nFramesPerSecond 30\n\n";
    char id[16];
    char key[96];
    for (int i = 0; i < Items; ++i) {
        std::snprintf(id, sizeof id, "%08x", 0x10000000 + i);
        out += std::string("AddNullObject ") + id + " Null" + std::to_string(i) + "\nObjectMotion\nNumChannels 9\n";
        for (int c = 0; c < 9; ++c) {
            const int keys = c < 3 ? Frames : 1;
            out += "Channel " + std::to_string(c) + "\n{ Envelope\n  " + std::to_string(keys) + "\n";
            for (int f = 0; f < keys; ++f) {
                std::snprintf(key, sizeof key, "  Key %d %.17g 0 0 0 0 0 0 0\n", c < 6 ? (i + f + c) % 17 : 1,
                              f / 30.0);
                out += key;
            }
            out += "  Behaviors 1 1\n}\n";
        }
        out += "\n";
    }
    return out + "AmbientColor 1 1 1\n\nViewConfiguration 0\nDefineView 0\nViewType 7\n";
}

// One host with the module and the scene, built at the first use.
struct Rig {
    qxhost::EventLog log{nullptr};
    qxhost::Host host{log};
    std::string error;
    bool ready = false;

    Rig() {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "qx-rotatepos-bench.lws";
        {
            std::ofstream out(file, std::ios::binary);
            out << SceneText();
        }
        std::string select = "select";
        char id[16];
        for (int i = 0; i < Items; ++i) {
            std::snprintf(id, sizeof id, " #%08x", 0x10000000 + i);
            select += id;
        }
        ready = host.AttachModule(&_mod_descrip, "QX_cRotate (linked)", &error) &&
                host.LoadScene(file.string(), &error) &&
                host.Run(Parse("select.qxs", select + "\n"), &error) == qxhost::ExitStatus::Success;
        std::filesystem::remove(file);
    }
};

void RotatePosThroughHost(benchmark::State& state) {
    static Rig rig;
    if (!rig.ready) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    const std::vector<qxhost::Statement> run = Parse(
        "run.qxs", "panel set \"Frame\" 0\npanel set \"-\" " + std::to_string(Frames - 1) +
                       "\npanel set \"H\" 1\npanel set \"padKey\" 0\npanel confirm\nrun QX_RotatePos\n");
    std::string error;
    for (auto _ : state) {
        if (rig.host.Run(run, &error) != qxhost::ExitStatus::Success) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * Items * Frames);
}
BENCHMARK(RotatePosThroughHost)->Unit(benchmark::kMillisecond);

// The floor: per item three sorted key arrays; per frame a binary search
// on each, the rotation about the centre, the values written back.
void RotatePosFloor(benchmark::State& state) {
    struct Channel {
        std::vector<double> times, values;
    };
    std::vector<Channel> channels(static_cast<std::size_t>(Items) * 3);
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (int f = 0; f < Frames; ++f) {
            channels[c].times.push_back(f / 30.0);
            channels[c].values.push_back(static_cast<double>((c / 3 + f) % 17));
        }
    Mat3 m;
    HpbToMat3(m, Hpb{0.017453292519943295, 0.0, 0.0});
    const Vec3 centre{0.0, 0.0, 0.0};
    for (auto _ : state) {
        for (int item = 0; item < Items; ++item) {
            Channel* xyz = &channels[static_cast<std::size_t>(item) * 3];
            for (int f = 0; f < Frames; ++f) {
                const double time = f * (1.0 / 30.0);
                std::size_t at[3];
                Vec3 v;
                for (int a = 0; a < 3; ++a) {
                    const auto& times = xyz[a].times;
                    at[a] = static_cast<std::size_t>(
                        std::lower_bound(times.begin(), times.end(), time - 1e-6) - times.begin());
                    v[a] = xyz[a].values[at[a]];
                }
                Vec3 w{v.x - centre.x, v.y - centre.y, v.z - centre.z};
                Vec3MulMat3(w, w, m);
                for (int a = 0; a < 3; ++a) xyz[a].values[at[a]] = w[a] + centre[a];
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Items * Frames);
}
BENCHMARK(RotatePosFloor)->Unit(benchmark::kMillisecond);

}  // namespace
