// Every question the suite asks (a box with more than one button), where it is asked
// and what the ended answer (an end request, or no display) leaves: the answer that
// changes nothing. test_questions_table checks the sources ask no other question; each
// program's questions test runs its rows.
#pragma once

#include <QString>
#include <vector>

namespace testing_support {

struct Question {
    const char *program;
    const char *file; // from the source folder
    const char *asker; // the code that asks it there (a message key in the call)
    const char *outcome; // what the ended answer leaves
};

inline const std::vector<Question> &suiteQuestions()
{
    static const std::vector<Question> table = {
        {"setupdesk", "config/frmConfigWin.cpp", "ConfigWin_UseWizardMSG",
            "neither the wizard nor a blank profile; nothing written"},
        {"setupdesk", "config/frmConfigWin.cpp", "DelProfWarning", "no profile, value or store file deleted"},
        {"boxglance", "browser/frmMailBoxView.cpp", "frmMailBoxView_strDeleteWarning", "no message deleted"},
        {"shunbook", "blacklist/frmBlackList.cpp", "EraseWarning", "the record stays"},
        {"shunbook", "blacklist/frmBlackList.cpp", "CopyToSharedList", "both lists stay"},
        {"shunbook", "blacklist/frmBlackList.cpp", "MoveToSharedList", "both lists stay"},
        {"shunbook", "blacklist/frmBlackList.cpp", "CopyToLocalList", "both lists stay"},
        {"shunbook", "blacklist/frmBlackList.cpp", "MoveToLocalList", "both lists stay"},
        {"shunbook", "blacklist/frmBlackListStorage.cpp", "SaveSharedList",
            "the loop ends: no file picked, named or written"},
    };
    return table;
}

inline std::vector<Question> questionsOf(const char *program)
{
    std::vector<Question> out;
    for (const Question &q : suiteQuestions())
        if (QString::fromLatin1(q.program) == QLatin1String(program))
            out.push_back(q);
    return out;
}

} // namespace testing_support
