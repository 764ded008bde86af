// Records the message boxes shown while it lives instead of showing them; each box
// gets the next scripted answer, else its default answer. The presenter bound before
// comes back afterwards.
#pragma once

#include "platform/boxes/MessageBox.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

class RecordedBoxes {
public:
    struct Box {
        QString prompt;
        int style = 0;
        QString title;
    };

    RecordedBoxes();
    ~RecordedBoxes();
    RecordedBoxes(const RecordedBoxes &) = delete;
    RecordedBoxes &operator=(const RecordedBoxes &) = delete;

    const std::vector<Box> &boxes() const { return *m_boxes; }
    QStringList prompts() const;
    std::vector<int> styles() const;
    void clear() { m_boxes->clear(); }

    // The answers (vbYes, vbNo, ...) of the next boxes, in order; replaces those not
    // used yet.
    void answer(const std::vector<int> &answers) { m_answers->assign(answers.begin(), answers.end()); }
    // Runs while each box is "open" (to look at the windows behind it).
    void onShow(std::function<void(const Box &)> probe) { *m_probe = std::move(probe); }

private:
    std::shared_ptr<std::vector<Box>> m_boxes = std::make_shared<std::vector<Box>>();
    std::shared_ptr<std::deque<int>> m_answers = std::make_shared<std::deque<int>>();
    std::shared_ptr<std::function<void(const Box &)>> m_probe = std::make_shared<std::function<void(const Box &)>>();
    std::unique_ptr<pw::MessageBoxPresenter> m_previous;
};

} // namespace testing_support
