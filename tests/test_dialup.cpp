// The dial-up test against real point-to-point interfaces: tun devices in a private
// network namespace that the helper dialup_probe makes for itself (root only).
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cctype>
#include <gtest/gtest.h>
#include <net/if.h>
#include <set>
#include <string>
#include <unistd.h>

using testing_support::programPath;
using testing_support::runProgram;

namespace {

// The array from if_nameindex ends with an entry whose index is 0 and must be released with
// if_freenameindex; the names are copied into the set first. If the call fails, the set is empty.
std::set<std::string> hostInterfaces()
{
    std::set<std::string> names;
    if (struct if_nameindex *list = if_nameindex()) {
        for (struct if_nameindex *i = list; i->if_index != 0; ++i)
            names.insert(i->if_name);
        if_freenameindex(list);
    }
    return names;
}

struct Probe {
    bool connected = false;
    QStringList boxes; // "style|title|text"
};

struct Case {
    const char *what;
    QStringList arguments;
    bool connected;
    bool errorBox;
};

class DialUpTest : public ::testing::TestWithParam<Case> {
protected:
    // A skip in SetUp keeps the test body from running, so the helper is started only where its
    // needs are met.
    void SetUp() override
    {
        if (geteuid() != 0)
            PW_SKIP_FOR_MACHINE() << "needs root to make a private network namespace with tun devices";
        if (!QFile::exists(QStringLiteral("/dev/net/tun")))
            PW_SKIP_FOR_MACHINE() << "no /dev/net/tun on this machine";
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
            GTEST_SKIP() << "the ip program (iproute2) is missing";
    }
};

TEST_P(DialUpTest, FirstPointToPointInterfaceDecides)
{
    const Case &c = GetParam();
    const std::set<std::string> before = hostInterfaces();

    const testing_support::RunResult r = runProgram(programPath(QStringLiteral("dialup_probe")), c.arguments, 60000);
    // The helper ends with 77 when it cannot set up its namespace. This has to come before the
    // check for 0, which would turn the skip into a failure.
    if (r.exitCode == 77)
        PW_SKIP_FOR_MACHINE() << "cannot build the namespace here: " << r.err.trimmed().toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    Probe probe;
    bool haveResult = false;
    // Each line is a set of fields split by tabs. "box", "0", "dialup_probe", "ERROR" is stored as
    // "0|dialup_probe|ERROR". value(0) is empty for the piece after the last newline, so that
    // piece is ignored.
    for (const QByteArray &line : r.out.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.value(0) == "result") {
            haveResult = true;
            probe.connected = fields.value(1) == "1";
        } else if (fields.value(0) == "box") {
            probe.boxes << QString::fromUtf8(fields.mid(1).join('|'));
        }
    }
    // connected starts as false, so without this check a helper that printed no result would pass
    // every case that expects no connection.
    ASSERT_TRUE(haveResult) << r.out.toStdString();
    EXPECT_EQ(probe.connected, c.connected) << c.what;
    if (c.errorBox)
        // OK only, no icon, the program's own title.
        EXPECT_EQ(probe.boxes.join(QLatin1Char('\n')).toStdString(), "0|dialup_probe|ERROR") << c.what;
    else
        EXPECT_TRUE(probe.boxes.isEmpty()) << c.what << ": " << probe.boxes.join(QLatin1Char('\n')).toStdString();

    // The devices lived in the helper's namespace only.
    EXPECT_EQ(hostInterfaces(), before);
}

// --many adds to the one named interface: 1 + 255 = 256 can still be listed, while 1 + 256 = 257
// gives the error box and counts as not connected, although the first link is running.
const Case cases[] = {
    // lo is up and running in every namespace, but it is no point-to-point link.
    {"no dial-up interface", {}, false, false},
    {"one down", {"ppptest0:down"}, false, false},
    {"one up but not running (dialling)", {"ppptest0:up"}, false, false},
    {"one up and running", {"ppptest0:running"}, true, false},
    // Listed by interface index, not by name: "pppz" was made first.
    {"first not running, second running", {"pppz:up", "pppa:running"}, false, false},
    {"first running, second not", {"pppz:running", "pppa:up"}, true, false},
    {"256 interfaces, the first running", {"ppptest0:running", "--many", "255"}, true, false},
    {"257 interfaces: too many to list", {"ppptest0:running", "--many", "256"}, false, true},
};

INSTANTIATE_TEST_SUITE_P(
    Interfaces, DialUpTest, ::testing::ValuesIn(cases), [](const ::testing::TestParamInfo<Case> &test) {
        // GoogleTest takes no blanks or punctuation in these names, so "one down" becomes
        // "onedown". What remains must still differ between cases. The cast is needed because
        // isalnum is undefined for negative char values.
        std::string name;
        for (const char *p = test.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
