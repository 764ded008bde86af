// What both Exchange checkers read of a profile before a check, from a real registry.
#include "common/Settings.h"
#include "common/modExchange.h"
#include "common/modRegistryAccess.h"
#include "support/CheckerProfiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Writes three profiles and reads each back by its number, expecting the four values to come back
// as written.
TEST(ExchangeCheckValues, EachProfileGivesItsOwnValues)
{
    TempRegistry registry;
    struct Case {
        int number;
        QString user;
        int checkMode;
        QString storeFile, knownIDFile;
    };
    // The numbers skip 2 and 3, so profiles need not be consecutive. Each text field is empty in
    // one case and must come back empty, not as an error or another profile's value.
    const Case cases[] = {
        {0, "Office", 0, "/tmp/store0.tmp", "/tmp/known0.tmp"},
        {1, "Home", 1, "/tmp/store1.tmp", ""},
        {4, "", 2, "", "/tmp/known4.tmp"},
    };
    // All profiles are written before the first is read; a lookup that ignored the number would
    // then return another profile's values.
    for (const Case &c : cases) {
        TestProfile p;
        p.number = c.number;
        p.user = c.user;
        p.checkMode = c.checkMode;
        p.storeFile = c.storeFile;
        p.knownIDFile = c.knownIDFile;
        // Gives types 0, 1 and 1 for profiles 0, 1 and 4.
        p.serverType = c.number % 3;
        writeProfile(p);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const modExchange::CheckValues values = modExchange::profileCheckValues(c.number);
        EXPECT_EQ(values.strMAPIProfile, c.user);
        EXPECT_EQ(values.iCheckMode, c.checkMode);
        EXPECT_EQ(values.strStoreFile, c.storeFile);
        EXPECT_EQ(values.strKnownIDFile, c.knownIDFile);
    }
}

// A check mode changed by hand into no number: the check cannot go on.
TEST(ExchangeCheckValues, ACheckModeThatIsNoNumberIsRaised)
{
    TempRegistry registry;
    TestProfile p;
    p.number = 2;
    p.serverType = 0;
    writeProfile(p);
    // TestProfile holds the mode as an int, so text has to be written directly, after writeProfile
    // so that it stays.
    modRegistryAccess::vRegSetKeyValue(modRegistryAccess::HKEY_CURRENT_USER, Settings::strProfilesKey,
        Settings::numbered(Settings::CheckMode, 2), "sometimes", modRegistryAccess::REG_SZ);
    EXPECT_THROW(modExchange::profileCheckValues(2), pw::RuntimeError);
}

} // namespace
