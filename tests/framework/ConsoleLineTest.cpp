/*
 * Checks that a ConsoleLine formats its text apart from std::cout, and that lines written from
 * several threads at once stay whole. Both tests read the result back through a CoutCapture, which
 * has to be in place before the first write.
 */
#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ConsoleLine.h"
#include "framework/FormatFloat.h"
#include "tests/support/CoutCapture.h"

using namespace Kestrix;
using KestrixTest::CoutCapture;

TEST(ConsoleLine, LinesHaveAFormatOfTheirOwnAndLeaveStandardOutputAlone)
{
    CoutCapture out;
    // Any of these settings would show if it reached the builder: 1.5f, for one, would come out as
    // +1.50e+00.
    std::cout << std::hex << std::scientific << std::showpos << std::setprecision(2);
    const std::ios::fmtflags flags = std::cout.flags();

    ConsoleLine line;
    // FormatFloat pads 2 to six characters and a space follows. Its precision of 1 stays with this
    // line, so 0.25f ends up as 0.2.
    line << 255 << " " << 1.5f << " " << FormatFloat(2, 6, 1) << "|" << 0.25f;
    line.Write();
    // Written lines are gone from the builder.
    line << "next";
    line.Write();
    ConsoleLine::WriteText("two\nlines\n");

    EXPECT_EQ(out.Text(), "255 1.5    2.0 |0.2\nnext\ntwo\nlines\n");
    EXPECT_EQ(std::cout.flags(), flags);
    EXPECT_EQ(std::cout.precision(), 2);
}

TEST(ConsoleLine, LinesOfThreadsWritingAtOnceComeOutWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const std::string padding(120, '.');
    std::string text;
    {
        CoutCapture out;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &padding] {
                for (int n = 0; n < kLines; ++n) {
                    ConsoleLine line;
                    line << "thread " << t << " line " << n << " " << padding;
                    line.Write();
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        // Taken after the joins, when no thread writes any more, and before the capture ends with
        // the block.
        text = out.Text();
    }
    // Every line is one of a thread's, whole, and each thread's come in order.
    std::vector<int> next(kThreads, 0);
    std::istringstream in(text);
    int count = 0;
    for (std::string l; std::getline(in, l); ++count) {
        std::istringstream fields(l);
        std::string word1, word2, rest;
        int t = -1, n = -1;
        fields >> word1 >> t >> word2 >> n >> rest;
        // The range check on t also guards the index into next below.
        ASSERT_TRUE(word1 == "thread" && word2 == "line" && t >= 0 && t < kThreads && rest == padding) << l;
        ASSERT_TRUE(fields.eof()) << l;
        EXPECT_EQ(n, next[t]++) << l;
    }
    EXPECT_EQ(count, kThreads * kLines);
}
