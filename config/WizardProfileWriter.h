// The profile the wizard's "Complete!" writes, in the wizard's own text forms: the
// wizard and the demo's helper both write their new profiles here.
#pragma once

#include <QString>
#include <cstdint>

namespace setupdesk {

namespace WizardProfileWriter {

// The wizard's fields that make a profile. The wizard sets each one; the defaults are a
// quiet profile (no sound, no client started, no dial-up) that the demo's helper relies on.
struct Values {
    QString strName;
    int iEServType = 0;
    QString strUserName;
    QString strUserPassword; // plain; written enciphered
    QString strEMailServer;
    QString strEMailPort = QStringLiteral("110");
    QString strExFolder;
    QString strExFolderID;
    int iCheckMode = 0;
    QString strEClient;
    int iTime = 2; // the frequency option
    std::int32_t lManualTime = 30;
    bool bEnableSound = false;
    bool bUsePCSpk = false;
    bool bUseSndCard = false;
    QString strWavFile;
    bool bDependOnRAS = false;
    bool bShowPopUpWin = true;
    bool bRunEClient = false;
};

// The check term in seconds of a frequency option.
QString strCheckTerm(int iTime, std::int32_t lManualTime);

// Writes a new profile: number 0 with the first-profile options (DefaultExClient =
// strDefExClient) when iCount is 0, else number iCount; ConfNumber and LastID grow by
// one. Gives "" when every value was written, else the box text that says why not
// (no identifier left: nothing written; the first value the registry refused).
// n gets the profile's number.
QString strWrite(const Values &values, int iCount, const QString &strDefExClient, int &n);

} // namespace WizardProfileWriter

} // namespace setupdesk
