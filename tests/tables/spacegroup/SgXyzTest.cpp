/*
 * Checks the exact text made from symmetry operators and fractions. Operators built with Op, their
 * translations in twelfths unless a call names another base, go through RTMx2XYZ; FormatFraction
 * is called directly. Given too small a buffer, both return null and leave an error text, which
 * the tests clear before provoking the next one.
 */
#include "tables/spacegroup/sgxyz.h"
#include "tables/spacegroup/SgOps.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tables/spacegroup/SpaceGroupTestSupport.h"

namespace Kestrix {
namespace {

using KestrixTest::Op;

TEST(SgOperatorText, RTMx2XYZ)
{
    struct Case {
        RTMx m;
        const char* text;
    };
    // Translations are reduced but not wrapped into one cell: 9 twelfths give 3/4, while 24 stay
    // +2. A row without rotation prints its bare translation, or 0 if that is zero too.
    const Case cases[] = {
        {Op({1, 0, 0, 0, 1, 0, 0, 0, 1}), "x,y,z"},
        {Op({1, -1, 0, 1, 0, 0, 0, 0, 1}), "x-y,x,z"},
        {Op({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 6}), "-x,-y,z+1/2"},
        {Op({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 8}), "-y,x-y,z+2/3"},
        {Op({-1, 1, 0, 0, 1, 0, 0, 0, -1}, {3, 9, 4}), "-x+y+1/4,y+3/4,-z+1/3"},
        {Op({2, 0, 0, 0, -3, 0, 0, 0, 0}, {0, 0, 6}), "2*x,-3*y,1/2"},
        {Op({0, 0, 0, 0, 1, 0, 0, 0, 1}), "0,y,z"},
        {Op({1, 0, 0, 0, 1, 0, 0, 0, 1}, {-3, 12, 24}), "x-1/4,y+1,z+2"},
    };
    for (const Case& c : cases) {
        const char* text = RTMx2XYZ(c.m, 1, 12, 0, 0, 1, nullptr, nullptr, 0);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(SgOperatorText, OtherFormsAndBuffers)
{
    const RTMx m = Op({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {6, 0, 3});
    // Here the translation leads and the letters are capitals: 6/12 opens the first row as 1/2,
    // and the second row's zero is dropped.
    EXPECT_STREQ(RTMx2XYZ(m, 1, 12, 0, 1, 0, "; "), "1/2-X; -Y; 1/4+Z");
    // rotation base 12 and translation base 72, as in a change of basis
    EXPECT_STREQ(RTMx2XYZ(Op({6, 0, 0, 0, 12, 0, 0, 0, 24}, {18, 0, -36}), 12, 72), "1/2*x+1/4,y,2*z-1/2");

    // the default buffer is shared and overwritten by the next call
    const char* first = RTMx2XYZ(m);
    // Copied before the second call, after which first reads "x,y,z".
    const std::string kept = first;
    const char* second = RTMx2XYZ(Op({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(first, second);
    EXPECT_EQ(kept, "-x+1/2,-y,z+1/4");

    // The text has 15 characters, so 16 bytes just hold it with its terminator and 15 do not.
    char buf[16];
    EXPECT_STREQ(RTMx2XYZ(m, 1, 12, 0, 0, 1, nullptr, buf, int(sizeof buf)), "-x+1/2,-y,z+1/4");
    ClearSgError();
    EXPECT_EQ(RTMx2XYZ(m, 1, 12, 0, 0, 1, nullptr, buf, 15), nullptr);
    EXPECT_STREQ(GetSgError(), "Internal Error: RTMx2XYZ(): BufferXYZ too small");
    ClearSgError();
}

TEST(SgOperatorText, FormatFraction)
{
    struct Case {
        int n, d;
        const char* text;
    };
    // The sign ends up in front whichever part carried it: 6/-12 gives -1/2, -6/-12 gives 1/2.
    const Case cases[] = {{6, 12, "1/2"}, {-8, 12, "-2/3"}, {12, 12, "1"}, {0, 12, "0"},
                          {6, -12, "-1/2"}, {-6, -12, "1/2"}, {30, 12, "5/2"}, {-7, 1, "-7"}};
    for (const Case& c : cases) EXPECT_STREQ(FormatFraction(c.n, c.d), c.text) << c.n << "/" << c.d;

    char buf[8];
    // Four characters and the terminator need 5 bytes.
    EXPECT_STREQ(FormatFraction(-1, 2, 0, buf, 5), "-1/2");
    ClearSgError();
    EXPECT_EQ(FormatFraction(-1, 2, 0, buf, 4), nullptr);
    EXPECT_STREQ(GetSgError(), "Internal Error: FormatFraction(): Buffer too small");
    ClearSgError();
    EXPECT_EQ(FormatFraction(1, 0), nullptr);
}

}  // namespace
}  // namespace Kestrix
