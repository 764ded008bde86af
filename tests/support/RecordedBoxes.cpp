/*
 * Swaps the current message box presenter for a recorder that notes each box and takes its answer
 * from a script. The recorder and the RecordedBoxes object share three heap objects, so answers or
 * a probe set later still reach the recorder already installed. The destructor hands the earlier
 * presenter back, so nested instances must end in reverse order.
 */
#include "support/RecordedBoxes.h"

namespace testing_support {

namespace {

class Recorder : public pw::MessageBoxPresenter {
public:
    Recorder(std::shared_ptr<std::vector<RecordedBoxes::Box>> boxes, std::shared_ptr<std::deque<int>> answers,
        std::shared_ptr<std::function<void(const RecordedBoxes::Box &)>> probe)
        : m_boxes(std::move(boxes)), m_answers(std::move(answers)), m_probe(std::move(probe))
    {
    }
    int show(const QString &prompt, int style, const QString &title) override
    {
        m_boxes->push_back({prompt, style, title});
        // The box is recorded before the probe runs and the answer is picked after it, so a probe
        // may still script this box's answer.
        if (*m_probe)
            (*m_probe)(m_boxes->back());
        if (m_answers->empty())
            return pw::defaultAnswer(style);
        const int answer = m_answers->front();
        m_answers->pop_front();
        return answer;
    }

private:
    std::shared_ptr<std::vector<RecordedBoxes::Box>> m_boxes;
    std::shared_ptr<std::deque<int>> m_answers;
    std::shared_ptr<std::function<void(const RecordedBoxes::Box &)>> m_probe;
};

} // namespace

RecordedBoxes::RecordedBoxes()
    : m_previous(pw::setMessageBoxPresenter(std::make_unique<Recorder>(m_boxes, m_answers, m_probe)))
{
}

RecordedBoxes::~RecordedBoxes()
{
    pw::setMessageBoxPresenter(std::move(m_previous));
}

QStringList RecordedBoxes::prompts() const
{
    QStringList out;
    for (const Box &b : *m_boxes)
        out << b.prompt;
    return out;
}

std::vector<int> RecordedBoxes::styles() const
{
    std::vector<int> out;
    for (const Box &b : *m_boxes)
        out.push_back(b.style);
    return out;
}

} // namespace testing_support
