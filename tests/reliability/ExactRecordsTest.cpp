// The host's exact versioned records: what lies past the version a module
// asked for is a trap that logs misuse, not the member of a later version;
// the members of the version work as in the shared record.
#include <gtest/gtest.h>

#include "module/host/ItemInfo.h"
#include "module/host/ViewportInfo.h"
#include "qxhost/services/Services.h"
#include "tests/reliability/Reliability.h"

namespace reliability {
namespace {

TEST(ReliabilityExactRecords, ReadingPastTheVersionIsMisuse) {
    LinkedHost linked;
    std::string logged;
    ASSERT_EQ(linked.Run(Parse("null A\nposition A 1 2 3\n"), &logged), qxhost::ExitStatus::Success);
    const auto* three = static_cast<const ItemInfo5*>(qxhost::LookupService(ItemInfo3Name, 0));
    const auto* four = static_cast<const ItemInfo5*>(qxhost::LookupService(ItemInfo4Name, 0));
    const auto* five = static_cast<const ItemInfo5*>(qxhost::LookupService(ItemInfo5Name, 0));
    const auto* viewport1 = static_cast<const ViewportInfo2*>(qxhost::LookupService(ViewportInfo1Name, 0));
    const ItemId a = three->base.base.first(0, 0);
    ASSERT_NE(a, 0u);
    double out[3];
    three->base.base.param(a, ParamPosition, 0, out);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(three->rotationDriver(a), 0);
    EXPECT_EQ(four->vectorDriver(a, ParamPosition), 0);
    EXPECT_EQ(five->rotationDriver(a), 0);  // a member of version 5
    const double centre[3] = {0, 0, 0};
    EXPECT_EQ(viewport1->pixelSize(0, 3, centre), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t (*)()>(five->base.base.reserved3[0])(), 0u);
    linked.Run({}, &logged);
    EXPECT_EQ(LinesStartingWith(logged, "misuse "),
              (std::vector<std::string>{
                  "misuse itemInfo3 slot 30 is no member of this version's record",
                  "misuse itemInfo4 slot 31 is no member of this version's record",
                  "misuse viewport1 slot 4 is no member of this version's record",
                  "misuse itemInfo5 slot 13 is no member of this version's record",
              }));
    // Without exact records one version-5 record answers all three names.
    linked.host.exactRecords = false;
    EXPECT_EQ(qxhost::LookupService(ItemInfo3Name, 0), qxhost::LookupService(ItemInfo5Name, 0));
}

}  // namespace
}  // namespace reliability
