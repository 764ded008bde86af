// What the browser's tests do with its window: load it on profile 0, read a column,
// select rows by subject, and write profiles of a given server type.
#pragma once

#include "browser/frmMailBoxView.h"
#include "support/CheckerProfiles.h"

#include <QStringList>
#include <QTreeWidget>
#include <memory>

namespace boxglance_test {

using namespace boxglance;

// Writes the profile and loads a window on it.
inline frmMailBoxView &loadBrowser(const testing_support::TestProfile &profile, std::unique_ptr<frmMailBoxView> &window)
{
    testing_support::writeProfile(profile);
    window = std::make_unique<frmMailBoxView>(QStringLiteral("/PROFILE:0"));
    window->Form_Load();
    return *window;
}

// The texts of a column (from 0), in list order.
inline QStringList browserColumn(const frmMailBoxView &window, int column)
{
    QStringList cells;
    for (int r = 0; r < window.lvwDB->topLevelItemCount(); ++r)
        cells << window.lvwDB->topLevelItem(r)->text(column);
    return cells;
}

// Selects exactly the rows whose subject is listed.
inline void selectBySubject(frmMailBoxView &window, const QStringList &subjects)
{
    for (int r = 0; r < window.lvwDB->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = window.lvwDB->topLevelItem(r);
        row->setSelected(subjects.contains(row->text(frmMailBoxView::colSubject)));
    }
}

// Profiles 0 .. count - 1 of one server type (4, one the browser does not read, by default).
inline void writeProfiles(int count, int serverType = 4)
{
    for (int n = 0; n < count; ++n) {
        testing_support::TestProfile p;
        p.number = n;
        p.serverType = serverType;
        p.confName = QStringLiteral("Profile %1").arg(n);
        testing_support::writeProfile(p);
    }
}

// Profile 0: POP3 user "u", password "p" on a server of the test's on 127.0.0.1.
inline void writeScriptedProfile(int port)
{
    testing_support::TestProfile profile;
    profile.serverType = 3;
    profile.server = QStringLiteral("127.0.0.1");
    profile.port = QString::number(port);
    profile.user = QStringLiteral("u");
    profile.password = QStringLiteral("p");
    testing_support::writeProfile(profile);
}

} // namespace boxglance_test
