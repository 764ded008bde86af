// Shared pieces of the pop-up's tests: a throwaway registry with one profile's
// settings, store files written by the common writer, and recorders for message
// boxes and sounds.
#pragma once

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "platform/time/DateTimeText.h"
#include "platform/boxes/MessageBox.h"
#include "platform/sound/Sound.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

namespace newmailpane_test {

using modRegistryAccess::HKEY_CURRENT_USER;
using modRegistryAccess::HKEY_LOCAL_MACHINE;
using modRegistryAccess::REG_SZ;
using modTMPStore::TMPRecord;

// One message box as it was shown. BoxRecorder::show fills it by position, so the order of these
// fields must match the list given there.
struct Box {
    QString prompt;
    int style;
    QString title;
    bool windowTopmost; // the pop-up's topmost flag while the box was up
};

// Answers message boxes without a user and keeps a note of each. The list belongs to the caller
// and is held by reference, so it must outlive the recorder.
class BoxRecorder : public pw::MessageBoxPresenter {
public:
    // An empty topmost function is allowed; its boxes are then recorded with windowTopmost false.
    BoxRecorder(std::vector<Box> &boxes, std::function<bool()> topmost) : m_boxes(boxes), m_topmost(std::move(topmost))
    {
    }
    int show(const QString &prompt, int style, const QString &title) override
    {
        // The flag is read during the call, while the code that asked for the box is still waiting
        // for its answer; a later read could miss a flag cleared only for the box.
        m_boxes.push_back({prompt, style, title, m_topmost ? m_topmost() : false});
        return pw::defaultAnswer(style);
    }

private:
    std::vector<Box> &m_boxes;
    std::function<bool()> m_topmost;
};

// Counts what the window asks the sound layer for, in order ("beep" or the file).
class SoundRecorder : public pw::sound::SoundOutput {
public:
    // A failuresBeforeSuccess of 0 lets the first wave file play.
    SoundRecorder(std::vector<QString> &events, int failuresBeforeSuccess)
        : m_events(events), m_failures(failuresBeforeSuccess)
    {
    }
    bool playWaveFile(const QString &path) override
    {
        // The path is noted before the result is known, so failed attempts appear in the list too.
        m_events.push_back(path);
        // The test uses the value before the decrement: starting from 2, the calls see 2, 1 and 0
        // and return false, false, true. Later calls see negative numbers and keep succeeding.
        return m_failures-- <= 0;
    }
    void beep() override { m_events.push_back(QStringLiteral("beep")); }

private:
    std::vector<QString> &m_events;
    int m_failures;
};

// Builds an unread record of fixed size; fields not set here keep what TMPRecord gives them.
inline TMPRecord record(const QString &id, const QString &from, const QString &subject, const QDateTime &received,
    bool dangerous = false, std::int16_t importance = 1, bool attach = false, const QString &body = {})
{
    TMPRecord r;
    r.strMsgID = id;
    r.iImportance = importance;
    r.bHasAttach = attach;
    r.strFrom = from;
    r.strSubject = subject;
    r.strBody = body;
    r.strReceived = pw::dateTimeText(received);
    r.lSize = 1234;
    r.bRead = false;
    r.bDangerous = dangerous;
    return r;
}

// Base of the pop-up tests. SetUp swaps in the recorders and TearDown swaps the earlier outputs
// back, so a derived class that overrides either must call it.
class PopupFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
        modRegistryAccess::vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        // The lambda looks up the topmost member at each box, so a test may assign it after SetUp
        // has run.
        m_previousBoxes
            = pw::setMessageBoxPresenter(std::make_unique<BoxRecorder>(boxes, [this] { return topmost(); }));
        m_previousSound = pw::sound::setSoundOutput(std::make_unique<SoundRecorder>(sounds, 0));
    }
    void TearDown() override
    {
        // The recorders refer to boxes and sounds, which die with the fixture, so they must be out
        // of use before that.
        pw::setMessageBoxPresenter(std::move(m_previousBoxes));
        pw::sound::setSoundOutput(std::move(m_previousSound));
    }

    // The topmost flag of the window under test; set by the tests that look at it.
    std::function<bool()> topmost = [] { return false; };

    void setProfile(int n, const char *name, const QString &value)
    {
        modRegistryAccess::vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
    }
    void setGlobal(const char *name, const QString &value)
    {
        modRegistryAccess::vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    void setMachine(const char *name, const QString &value)
    {
        modRegistryAccess::vRegSetKeyValue(
            HKEY_LOCAL_MACHINE, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }
    // Tests compare the text with "" to show that a value was never written.
    QString flashValue(const char *name, int n)
    {
        return modRegistryAccess::vntRegQueryValue(
            HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(name, n))
            .toText();
    }

    // Profile n with its two files in the temporary folder; the store holds the records.
    void makeProfile(
        int n, const QString &name, int serverType, const std::vector<TMPRecord> &records, int checkMode = 1)
    {
        // Both files are emptied first, so a test can call this repeatedly for the same n, as a
        // loop over signals does, and start afresh each time.
        const QString store = storeFile(n);
        const QString known = knownFile(n);
        testing_support::writeFile(store, {});
        testing_support::writeFile(known, {});
        // A profile exists below the profile count.
        const RegValue count = modRegistryAccess::vntRegQueryValue(
            HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::ConfNumber));
        // The count only grows: with none stored, profile 2 sets it to 3, and adding profile 0
        // afterwards leaves it at 3.
        if (count.toLongOr(0) <= n)
            modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey,
                QString::fromLatin1(Settings::ConfNumber), QString::number(n + 1), REG_SZ);
        setProfile(n, Settings::ConfName, name);
        setProfile(n, Settings::EServType, QString::number(serverType));
        setProfile(n, Settings::CheckMode, QString::number(checkMode));
        setProfile(n, Settings::TMPStorage, store);
        setProfile(n, Settings::TMPStorageBis, known);
        for (const TMPRecord &r : records)
            modTMPStore::vWriteTMPRecord(store, r, nullptr);
    }
    // Wave files fail this many times before they play.
    void setPlayFailures(int failures) { pw::sound::setSoundOutput(std::make_unique<SoundRecorder>(sounds, failures)); }
    // For n = 2 this is pws-store2.tmp. Tests take the path from here as makeProfile does, so both
    // name the same file.
    QString storeFile(int n) const { return dir.filePath(QStringLiteral("pws-store%1.tmp").arg(n)); }
    QString knownFile(int n) const { return dir.filePath(QStringLiteral("pws-known%1.tmp").arg(n)); }

    testing_support::TempRegistry registry;
    QTemporaryDir dir;
    std::vector<Box> boxes;
    std::vector<QString> sounds;

private:
    std::unique_ptr<pw::MessageBoxPresenter> m_previousBoxes;
    // Set once in SetUp. setPlayFailures drops the recorder it replaces and leaves this alone, so
    // TearDown still restores the output from before the test.
    std::unique_ptr<pw::sound::SoundOutput> m_previousSound;
};

} // namespace newmailpane_test
