// The bounds checks of the numeric arrays in a checked build (the test
// build); a Release build has none and skips these tests.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"

namespace KestrixTest {
namespace {

using namespace Kestrix;

#ifndef KESTRIX_CHECKED
TEST(QuorCheckedTest, OnlyInACheckedBuild) { GTEST_SKIP() << "built without KESTRIX_CHECKED"; }
#else

struct Access {
    const char* what;
    std::function<void()> run;
    const char* message; // part of the refusal, "" when the access is sound
};

void ExpectAccesses(const std::vector<Access>& cases)
{
    for (const Access& c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.message == '\0') {
            EXPECT_NO_THROW(c.run());
            continue;
        }
        try {
            c.run();
            ADD_FAILURE() << "no std::out_of_range";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(QuorCheckedTest, VectorIndicesAndOperandsOutsideTheArrayAreRefused)
{
    QuorVector<float> v(3);
    v = 1.f;
    const QuorVector<float>& cv = v;
    QuorVector<float> shorter(2);
    QuorVector<long> empty;
    ExpectAccesses({
        {"first and last", [&] { v(0) = v(2); }, ""},
        {"one past the end", [&] { v(3) = 0; }, "index 3 outside a vector of 3 elements"},
        {"negative", [&] { (void)cv(-1); }, "index -1 outside a vector of 3 elements"},
        {"empty", [&] { (void)empty(0); }, "index 0 outside a vector of 0 elements"},
        {"min of empty", [&] { (void)empty.min(); }, "outside a vector of 0 elements"},
        {"max of empty", [&] { (void)empty.max(); }, "outside a vector of 0 elements"},
        {"longer operand", [&] { shorter += v; }, ""},
        {"shorter operand +=", [&] { v += shorter; }, "operand of 2 elements for a vector of 3"},
        {"shorter operand -=", [&] { v -= shorter; }, "operand of 2 elements"},
        {"shorter operand *=", [&] { v *= shorter; }, "operand of 2 elements"},
        {"after resizeKeepData", [&] { v.resizeKeepData(5); v(4) = 1; }, ""},
    });
}

TEST(QuorCheckedTest, MatrixElementsOutsideTheShapeAreRefused)
{
    QuorMatrix<float> m(2, 3);
    m = 0.f;
    const QuorMatrix<float>& cm = m;
    QuorMatrix<int> none;
    ExpectAccesses({
        {"last element", [&] { m(1, 2) = cm(5); }, ""},
        {"row past the end", [&] { m(2, 0) = 1; }, "element (2, 0) outside a 2 x 3 matrix"},
        // Inside the buffer, but in the next row: still a fault.
        {"column past the end", [&] { (void)cm(0, 3); }, "element (0, 3) outside a 2 x 3 matrix"},
        {"negative column", [&] { (void)cm(1, -1); }, "element (1, -1)"},
        {"flat index past the end", [&] { m(6) = 1; }, "index 6 outside a matrix of 6 elements"},
        {"empty", [&] { (void)none(0, 0); }, "outside a 0 x 0 matrix"},
        // The list assignment drops what does not fit instead of writing it.
        {"long list", [&] { m = 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f; }, ""},
    });
    // Reshaped without a buffer: the shape alone does not make elements.
    QuorMatrix<float> shaped;
    shaped.resize(0, 4);
    ExpectAccesses({{"no rows", [&] { (void)shaped(0, 0); }, "outside a 0 x 4 matrix"}});
}

#endif

} // namespace
} // namespace KestrixTest
