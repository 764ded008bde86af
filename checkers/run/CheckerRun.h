// The run that every mailbox checker makes: one pass over the profiles, checking each
// requested, enabled profile of the checker's server types whose dial-up gate is open,
// and reporting its result under Flash (MailBox<n> and DoIt<n> = "0" in one transaction).
#pragma once

#include <QString>
#include <functional>

namespace CheckerRun {

struct Checker {
    // Whether this checker handles the server type.
    std::function<bool(int iServType)> bHandlesType;
    // One check of profile n: reads the profile's own values, returns the result.
    std::function<int(int n, const QString &strConfName)> iCheckProfile;
    // Around each pass of the loop (popsentry's hidden socket window).
    std::function<void()> vPassStart;
    std::function<void()> vPassEnd;
    // Whether the program was asked to end; looked at between profiles only.
    std::function<bool()> bStopRequested;
};

// Steps of the run from reading ConfNumber to the end of the loop.
void vRunProfiles(const Checker &checker);

} // namespace CheckerRun
