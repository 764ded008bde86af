// The run over the profiles when a check throws what no check should let through (memory
// running out): that profile's check failed, the run goes on with the next. The check
// here is a stand-in that throws, since running a real one out of memory at a chosen
// moment cannot be arranged; the run, the registry and its values are real.
#include "checkers/run/CheckerRun.h"
#include "support/CheckerProfiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using namespace testing_support;

namespace {

TEST(CheckerRunFailures, AnExceptionFailsOneCheckNeverTheRun)
{
    TempRegistry registry;
    for (int n = 0; n < 3; ++n) {
        TestProfile p;
        p.number = n;
        writeProfile(p);
    }
    std::vector<int> checked;
    CheckerRun::Checker checker;
    checker.bHandlesType = [](int type) { return type == 3; };
    checker.iCheckProfile = [&](int n, const QString &) -> int {
        checked.push_back(n);
        if (n == 0)
            throw std::bad_alloc();
        if (n == 1)
            throw std::length_error("too long");
        return 7;
    };
    CheckerRun::vRunProfiles(checker);
    EXPECT_EQ(checked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(flashValue("MailBox", 0), "-1");
    EXPECT_EQ(flashValue("DoIt", 0), "0");
    EXPECT_EQ(flashValue("MailBox", 1), "-1");
    EXPECT_EQ(flashValue("DoIt", 1), "0");
    EXPECT_EQ(flashValue("MailBox", 2), "7");
}

} // namespace
