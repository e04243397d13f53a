// Every server at every host build (a sample unless QX_RELIABILITY_FULL),
// on a small scene with a selection, through exact versioned records:
// each run looks up only the names of its build, leaves no allocation
// behind, logs no misuse, and logs the same at every build of one host
// profile. Then each service it looked up is withheld in turn: the
// commands return 2 and change nothing, without a message; the tools
// return 3, with "err" unless the messages are the missing service; the
// services a server can do without leave status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "module/HostBinding.h"
#include "module/Memory.h"
#include "module/host/AnimationEnvelopes.h"
#include "module/host/ChannelInfo.h"
#include "module/host/CommandInterface.h"
#include "module/host/InfoMessages.h"
#include "module/host/PanelServices.h"
#include "module/host/ProductInfo.h"
#include "module/host/SceneInfo.h"
#include "tests/reliability/Reliability.h"

namespace reliability {
namespace {

using qxhost::ExitStatus;

// Parents turned, scaled and pivoted, a key, a bone, a camera, a targeted
// light, one view of every type (0 none to 10 schematic).
constexpr std::string_view Scene =
    "null Root\nposition Root 1 2 3\nrotation Root 30 10 -20\nscale Root 2 1 0.5\npivot Root 0.5 0 0\n"
    "pivotrotation Root 0 45 0\nobject Arm parent Root\nposition Arm 0 1 0\nkey Arm position.x 0.5 2\n"
    "bone Bone of Arm\ncamera Cam parent Arm\nposition Cam 0 0 -3\nlight Lamp\ntarget Lamp Arm\n"
    "time 0.5\nselect Arm Cam Bone Lamp\ntrace lookups on\n";

std::vector<unsigned> SweepBuilds() {
    std::vector<unsigned> builds;
    if (FullRun()) {
        for (unsigned b = 0; b <= 4095; ++b) builds.push_back(b);
        return builds;
    }
    // Both sides of every threshold, and a stride through the rest.
    const unsigned edges[] = {0, 572, 573, 598, 599, 800, 801, 831, 832, 997, 998, 1165, 1166, 1291, 1292, 1538, 1539,
                              4095};
    std::set<unsigned> chosen(std::begin(edges), std::end(edges));
    for (unsigned b = 0; b <= 4095; b += 311) chosen.insert(b);
    return {chosen.begin(), chosen.end()};
}

// The names a server may look up at a build.
std::set<std::string> NamesAllowed(const Server& server, unsigned build) {
    if (server.kind == Kind::MemItem) return {InterfaceInfo3Name, ItemInfo3Name, InfoMessagesName};
    const HostProfile& p = HostProfileFor(build);
    std::set<std::string> names = {ProductInfoName, InfoMessagesName, ChannelInfoName, AnimationEnvelopesName,
                                   p.itemInfoName, p.interfaceInfoName};
    if (server.kind == Kind::Tool) {
        names.insert(p.viewportInfoName);
        names.insert(CommandInterfaceName);
    }
    if (server.kind == Kind::Panel) names.insert(PanelServicesName);
    if (std::string_view(server.name) == "QX_RotatePos") names.insert(SceneInfoName);
    return names;
}

// The names looked up, in the order first asked.
std::vector<std::string> NamesLookedUp(const std::string& log) {
    std::vector<std::string> names;
    for (const std::string& line : LinesStartingWith(log, "lookup \"")) {
        const std::string name = line.substr(8, line.rfind('"') - 8);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// What a run logged besides its lookups: the lines compared between builds.
std::string WithoutLookups(const std::string& log) {
    std::string kept;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("lookup ", 0) != 0) kept += line + "\n";
    return kept;
}

// What withholding `missing` must give at `build` (the build the module
// reads: 0 when Product Info is the missing one).
void CheckWithheld(const Server& server, unsigned build, const std::string& missing, const Outcome& outcome) {
    SCOPED_TRACE("without \"" + missing + "\"");
    const HostProfile& p = HostProfileFor(build);
    const bool message = missing == InfoMessagesName;
    bool required = false;
    switch (server.kind) {
        case Kind::MemItem: required = true; break;  // all three it asks for
        case Kind::Command:
        case Kind::Panel:
            required = message || missing == p.interfaceInfoName || missing == p.itemInfoName ||
                       missing == ChannelInfoName || missing == AnimationEnvelopesName || missing == SceneInfoName;
            break;
        case Kind::Tool:
            required = message || missing == p.itemInfoName || missing == p.viewportInfoName ||
                       missing == ChannelInfoName || missing == AnimationEnvelopesName ||
                       missing == CommandInterfaceName;
            break;
    }
    const std::vector<std::string> messages = LinesStartingWith(outcome.log, "message ");
    if (!required) {
        EXPECT_EQ(outcome.status, 0) << outcome.log;
        EXPECT_TRUE(LinesStartingWith(outcome.log, "misuse ").empty()) << outcome.log;
        // Without its panel a panel command changes nothing; without its
        // Interface Info a tool stays not ready: no handle, no key.
        if (missing == PanelServicesName) {
            EXPECT_TRUE(LinesStartingWith(outcome.log, "key ").empty()) << outcome.log;
        }
        if (server.kind == Kind::Tool && missing == p.interfaceInfoName) {
            EXPECT_EQ(LinesStartingWith(outcome.log, "count "), std::vector<std::string>{"count 0"}) << outcome.log;
            EXPECT_TRUE(LinesStartingWith(outcome.log, "key ").empty()) << outcome.log;
        }
        return;
    }
    // Nothing changed: no key, no host command.
    EXPECT_TRUE(LinesStartingWith(outcome.log, "key ").empty()) << outcome.log;
    EXPECT_TRUE(LinesStartingWith(outcome.log, "command ").empty()) << outcome.log;
    if (server.kind == Kind::Tool) {
        EXPECT_EQ(outcome.status, 3) << outcome.log;
        EXPECT_EQ(messages, message ? std::vector<std::string>{} : std::vector<std::string>{"message error \"err\""})
            << outcome.log;
    } else {
        EXPECT_EQ(outcome.status, 2) << outcome.log;
        EXPECT_TRUE(messages.empty()) << outcome.log;
    }
    EXPECT_TRUE(LinesStartingWith(outcome.log, "misuse ").empty()) << outcome.log;
}

TEST(ReliabilitySweep, EveryServerAtEveryBuildWithEachServiceWithheld) {
    std::vector<Plan> plans;
    for (const Server& server : AllServers()) plans.push_back(PlanFor(server));
    const std::vector<qxhost::Statement> scene = Parse(std::string(Scene) + std::string(EveryViewType));
    // The log of each server at the first build swept of each profile.
    std::map<std::pair<unsigned, std::string>, std::string> profileLogs;
    long runs = 0;
    const std::vector<unsigned> builds = SweepBuilds();
    for (unsigned build : builds) {
        SCOPED_TRACE("build " + std::to_string(build));
        ResetModuleState();
        LinkedHost linked(build);
        std::string logged, error;
        ASSERT_EQ(linked.Run(scene, &logged, &error), ExitStatus::Success) << error;
        std::vector<std::vector<std::string>> asked;
        for (std::size_t s = 0; s < AllServers().size(); ++s) {
            const Server& server = AllServers()[s];
            SCOPED_TRACE(server.name);
            const Outcome outcome = RunServer(linked, server, plans[s]);
            ++runs;
            EXPECT_EQ(outcome.status, 0) << outcome.log;
            EXPECT_TRUE(LinesStartingWith(outcome.log, "misuse ").empty()) << outcome.log;
            asked.push_back(NamesLookedUp(outcome.log));
            const std::set<std::string> allowed = NamesAllowed(server, build);
            for (const std::string& name : asked.back()) EXPECT_TRUE(allowed.count(name)) << name;
            // The names that pick the profile are those of this build.
            const HostProfile& p = HostProfileFor(build);
            const std::set<std::string> got(asked.back().begin(), asked.back().end());
            if (server.kind == Kind::Command || server.kind == Kind::Panel) {
                EXPECT_TRUE(got.count(p.interfaceInfoName) && got.count(p.itemInfoName)) << outcome.log;
            } else if (server.kind == Kind::Tool) {
                EXPECT_TRUE(got.count(p.interfaceInfoName) && got.count(p.itemInfoName) &&
                            got.count(p.viewportInfoName))
                    << outcome.log;
            }
            auto [at, first] = profileLogs.emplace(std::make_pair(p.firstBuild, std::string(server.name)),
                                                   WithoutLookups(outcome.log));
            if (!first) {
                EXPECT_EQ(WithoutLookups(outcome.log), at->second) << "differs within its profile";
            }
        }
        for (std::size_t s = 0; s < AllServers().size(); ++s) {
            const Server& server = AllServers()[s];
            SCOPED_TRACE(server.name);
            for (const std::string& name : asked[s]) {
                linked.host.withdrawnServices = {name};
                const Outcome outcome = RunServer(linked, server, plans[s]);
                ++runs;
                linked.host.withdrawnServices.clear();
                CheckWithheld(server, name == ProductInfoName ? 0 : build, name, outcome);
            }
        }
        if (HasFailure()) break;
    }
    Figure("sweep", std::to_string(builds.size()) + " builds, " + std::to_string(runs) + " server runs");
}

}  // namespace
}  // namespace reliability
