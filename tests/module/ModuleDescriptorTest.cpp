/*
 * Checks the module's descriptor in two ways, as raw header bytes and as a walk over its server
 * records. The header test also runs startup and shutdown as a pair, passing the token of the one
 * to the other. The server test steps through the records and the expected rows together, so order
 * counts as well as content, and it ends on the record that closes the list.
 */
#include "module/host/ModuleDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" const ModuleDescriptor _mod_descrip;

namespace {

struct ServerCase {
    const char* serverClass;
    const char* name;
    const char* userName;  // null: no tags
};

const ServerCase Table[] = {
    {"LayoutTool", "QX_cRotate", nullptr},
    {"LayoutTool", "QX_cMove", nullptr},
    {"LayoutTool", "QX_vMove", nullptr},
    {"LayoutTool", "QX_sMove", nullptr},
    {"LayoutGeneric", "QX_cRotate_MemItem", "cRot_MemItem"},
    {"LayoutGeneric", "QX_vCopy_MemVec", "vCopy_MemVec"},
    {"LayoutGeneric", "QX_vPaste_Pos", "vPst_Position"},
    {"LayoutGeneric", "QX_vPaste_Rot", "vPst_Rotation"},
    {"LayoutGeneric", "QX_vPaste_Scl", "vPst_Scale"},
    {"LayoutGeneric", "QX_vPaste_pPos", "vPst_Pvt_Pos"},
    {"LayoutGeneric", "QX_vPaste_pRot", "vPst_Pvt_Rot"},
    {"LayoutGeneric", "QX_vPaste_wPos", "vPst_World_Pos"},
    {"LayoutGeneric", "QX_vPaste_wRot", "vPst_World_Rot"},
    {"LayoutGeneric", "QX_TargetPos", "TargetingPos"},
    {"LayoutGeneric", "QX_RotatePos", "RotatePos"},
    {"LayoutGeneric", "QX_AlignPos", "AlignPos"},
};

TEST(ModuleDescriptor, HeaderBytes) {
    unsigned char bytes[16];
    std::memcpy(bytes, &_mod_descrip, sizeof bytes);
    // Compared in memory order, so a change of field width, padding or byte order shows up here
    // even if the fields' values stay the same.
    const unsigned char expected[16] = {0x94, 0x19, 0x12, 0x04, 3, 0, 0, 0, 0x00, 0x03, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    ASSERT_NE(_mod_descrip.startup, nullptr);
    ASSERT_NE(_mod_descrip.shutdown, nullptr);
    void* token = _mod_descrip.startup();
    // The token is the number 4 carried in a pointer.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(token), 4u);
    _mod_descrip.shutdown(token);
}

TEST(ModuleDescriptor, SixteenServersInOrderThenTerminator) {
    const ServerRecord* s = _mod_descrip.servers;
    for (const ServerCase& c : Table) {
        SCOPED_TRACE(c.name);
        // A list that ends early stops the test here, before the string checks and the step to the
        // next record run past its end.
        ASSERT_NE(s->name, nullptr);
        EXPECT_STREQ(s->serverClass, c.serverClass);
        EXPECT_STREQ(s->name, c.name);
        EXPECT_NE(s->activate, nullptr);
        if (!c.userName) {
            EXPECT_EQ(s->tags, nullptr);
        } else {
            ASSERT_NE(s->tags, nullptr);
            EXPECT_STREQ(s->tags[0].text, c.userName);
            EXPECT_EQ(s->tags[0].code, 0u);
            EXPECT_STREQ(s->tags[1].text, "QXtools");
            EXPECT_EQ(s->tags[1].code, 0x20000u);
            // A tag list ends with an entry of null text and code 0.
            EXPECT_EQ(s->tags[2].text, nullptr);
            EXPECT_EQ(s->tags[2].code, 0u);
        }
        ++s;
    }
    // Every row has been matched, so s now stands on the seventeenth record.
    EXPECT_EQ(s->serverClass, nullptr);
    EXPECT_EQ(s->name, nullptr);
    EXPECT_EQ(s->activate, nullptr);
    EXPECT_EQ(s->tags, nullptr);
}

}  // namespace
