// Records the message boxes shown while it lives instead of showing them; each box
// gets its default answer. The presenter bound before comes back afterwards.
#pragma once

#include "platform/MessageBox.h"

#include <QString>
#include <QStringList>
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

private:
    std::shared_ptr<std::vector<Box>> m_boxes = std::make_shared<std::vector<Box>>();
    std::unique_ptr<pw::MessageBoxPresenter> m_previous;
};

} // namespace testing_support
