/*
 * Checks the cubic spline by values worked out by hand and the stream formatters by the text they
 * write. Vec turns a braced list into the vectors that both groups take as input. Most formatter
 * tests write to a fresh string stream and compare the whole string, so padding, the blank after
 * each field and the line ends count as much as the digits.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "framework/CubicSpline.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"

using namespace Kestrix;

namespace {

QuorVector<float> Vec(std::initializer_list<float> values)
{
    QuorVector<float> v(static_cast<long>(values.size()));
    long i = 0;
    for (float x : values) v(i++) = x;
    return v;
}

} // namespace

TEST(CubicSplineTest, PassesThroughItsKnotsAndDoesNotExtrapolate)
{
    // Continued past their knots, the end pieces would give 1 at x = 2.5 and 5 at x = -1, so the
    // zeros expected there show that they are not used outside [0, 2].
    const CubicSpline s(Vec({0, 1, 2}), Vec({0, 1, 0}), 0, 0);
    EXPECT_FLOAT_EQ(0, s(0));
    EXPECT_FLOAT_EQ(1, s(1));
    EXPECT_FLOAT_EQ(0, s(2));
    EXPECT_FLOAT_EQ(0, s(2.5f));
    EXPECT_FLOAT_EQ(0, s(-1));
    // Symmetric data with flat ends: S(x) = 3x^2 - 2x^3 on [0, 1].
    EXPECT_NEAR(0.5, s(0.5f), 1e-6);
    EXPECT_NEAR(0.5, s(1.5f), 1e-6);
    // Away from the midpoint the curve differs from a chord: 0.12 - 0.016 = 0.104, where straight
    // interpolation would give 0.2.
    EXPECT_NEAR(3 * 0.04 - 2 * 0.008, s(0.2f), 1e-6);
}

TEST(CubicSplineTest, ReproducesAStraightLineWithMatchingEndSlopes)
{
    // The knots are 0.5 or 1.5 apart, so a mistake in handling unequal intervals would bend the
    // line.
    const QuorVector<float> x = Vec({0.5f, 1, 2.5f, 3, 4.5f, 6});
    QuorVector<float> y(x.size());
    for (long i = 0; i < x.size(); ++i) y(i) = 2 * x(i) - 1;
    const CubicSpline s(x, y, 2, 2);
    for (float t = 0.5f; t < 6; t += 0.1f) EXPECT_NEAR(2 * t - 1, s(t), 1e-5) << "at " << t;
    // Two points are enough.
    const CubicSpline two(Vec({0, 1}), Vec({1, 3}), 2, 2);
    EXPECT_NEAR(2, two(0.5f), 1e-6);
}

TEST(CubicSplineTest, RefusesTooFewPointsOrMismatchedOrdinates)
{
    // Constructing the exception prints a report, which is captured here to be searched below.
    testing::internal::CaptureStdout();
    EXPECT_THROW(CubicSpline(Vec({1}), Vec({1}), 0, 0), KestrixException);
    EXPECT_THROW(CubicSpline(Vec({0, 1, 2}), Vec({0, 1}), 0, 0), KestrixException);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("  Message: CubicSpline::CubicSpline()"));
}

TEST(FormatTest, FormatFloatIsRightAlignedFixedAndFollowedByABlank)
{
    struct Case {
        float value;
        int width;
        int precision;
        const char* expected;
    };
    const Case cases[] = {
        {3.14159f, 10, 3, "     3.142 "},
        {-2.5f, 8, 2, "   -2.50 "},
        {1, 3, 4, "1.0000 "}, // wider than its field: written whole
        {0, 6, 0, "    0. "},  // showpoint keeps the point
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        os << FormatFloat(c.value, c.width, c.precision);
        EXPECT_EQ(c.expected, os.str());
    }
}

TEST(FormatTest, FormattingLeavesFlagsAndPrecisionOnTheStream)
{
    std::ostringstream os;
    os.setf(std::ios::left, std::ios::adjustfield);
    os.setf(std::ios::scientific, std::ios::floatfield);
    // The field comes out fixed and right-aligned although the stream was set to left and
    // scientific. Those settings and precision 4 then stay: 2.0f prints as 2.0000, and 3.0f in
    // width 8 gets two spaces in front.
    os << FormatFloat(1, 10, 4) << '|';
    os << 2.0f << '|';
    os.width(8);
    os << 3.0f;
    EXPECT_EQ("    1.0000 |2.0000|  3.0000", os.str());
}

TEST(FormatTest, FormatStringPadsOrCuts)
{
    struct Case {
        const char* text;
        unsigned width;
        const char* expected;
    };
    const Case cases[] = {{"abcdef", 3, "abc"}, {"abcdef", 8, "abcdef  "}, {"abc", 3, "abc"}, {"", 2, "  "}, {"ab", 0, ""}};
    for (const Case& c : cases) {
        std::ostringstream os;
        os << FormatString(c.text, c.width);
        EXPECT_EQ(c.expected, os.str()) << c.text << " / " << c.width;
    }
}

TEST(FormatTest, FormatVertVectorWritesOneLinePerElementOfTheFirstColumn)
{
    const QuorVector<float> a = Vec({1, 2});
    const QuorVector<float> b = Vec({-0.5f, 10});
    const QuorVector<float> longer = Vec({7, 8, 9});
    std::ostringstream os;
    // The first column sets the number of lines: a has two elements, so the 9 in the longer column
    // is not written.
    os << FormatVertVector<float>(a, b, longer, a, b, 6, 1);
    EXPECT_EQ("   1.0   -0.5    7.0    1.0   -0.5 \n"
              "   2.0   10.0    8.0    2.0   10.0 \n",
              os.str());
}

TEST(FormatTest, FormatVertVectorHKLFloatsTruncatesIndicesTowardZero)
{
    const QuorVector<float> h = Vec({-1.7f, 2});
    const QuorVector<float> k = Vec({0.9f, -0.2f});
    const QuorVector<float> l = Vec({12, 3});
    const QuorVector<float> f = Vec({1.5f, 0.25f});
    std::ostringstream os;
    // Rounding would turn -1.7 into -2 and 0.9 into 1. The index fields are width minus precision
    // wide, here 8 - 3 = 5, each followed by a blank.
    os << FormatVertVectorHKLFloats<float>(h, k, l, f, f, f, 8, 3);
    EXPECT_EQ("   -1     0    12    1.500    1.500    1.500 \n"
              "    2     0     3    0.250    0.250    0.250 \n",
              os.str());
}

TEST(FormatTest, FormatVertVectorHKLFloatsWritesIndicesNoIntHoldsAsTheyAre)
{
    // The value -2147483520 is the float next above -2^31 and still fits an int, while 1e30 and
    // -3e9 do not.
    const QuorVector<float> h = Vec({1e30f, -2147483520.0f});
    const QuorVector<float> k = Vec({-3e9f, 0});
    const QuorVector<float> f = Vec({1, 1});
    std::ostringstream os;
    os << FormatVertVectorHKLFloats<float>(h, k, f, f, f, f, 8, 3);
    std::istringstream back(os.str());
    std::string word[6];
    for (std::string& w : word) back >> w;
    EXPECT_FLOAT_EQ(static_cast<float>(std::stod(word[0])), 1e30f);
    EXPECT_FLOAT_EQ(static_cast<float>(std::stod(word[1])), -3e9f);
    std::string second;
    // Six words used up the first row except its end, so the first getline takes that remainder
    // and the second takes the next row.
    std::getline(back, second);
    std::getline(back, second);
    EXPECT_EQ(second.substr(0, 12), "-2147483520 ");
}

TEST(FormatTest, FormatVertVectorHKLFloatsTakesThreeFiveSixOrNineColumns)
{
    const QuorVector<float> i = Vec({1});
    const QuorVector<float> x = Vec({2});
    const auto fields = [](const std::string& line) {
        std::istringstream is(line);
        int n = 0;
        std::string word;
        while (is >> word) ++n;
        return n;
    };
    std::ostringstream five, six, nine;
    // The number of column arguments selects the overload; the last two arguments are width and
    // precision. Three indices plus five columns give the 8 fields expected below.
    five << FormatVertVectorHKLFloats<float>(i, i, i, x, x, x, x, x, 6, 2);
    six << FormatVertVectorHKLFloats<float>(i, i, i, x, x, x, x, x, x, 6, 2);
    nine << FormatVertVectorHKLFloats<float>(i, i, i, x, x, x, x, x, x, x, x, x, 6, 2);
    EXPECT_EQ(8, fields(five.str()));
    EXPECT_EQ(9, fields(six.str()));
    EXPECT_EQ(12, fields(nine.str()));
    EXPECT_EQ("   1    1    1   2.00   2.00   2.00   2.00   2.00 \n", five.str());
}
