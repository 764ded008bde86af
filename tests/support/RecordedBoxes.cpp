#include "support/RecordedBoxes.h"

namespace testing_support {

namespace {

class Recorder : public pw::MessageBoxPresenter {
public:
    explicit Recorder(std::shared_ptr<std::vector<RecordedBoxes::Box>> boxes) : m_boxes(std::move(boxes)) { }
    int show(const QString &prompt, int style, const QString &title) override
    {
        m_boxes->push_back({prompt, style, title});
        return pw::defaultAnswer(style);
    }

private:
    std::shared_ptr<std::vector<RecordedBoxes::Box>> m_boxes;
};

} // namespace

RecordedBoxes::RecordedBoxes() : m_previous(pw::setMessageBoxPresenter(std::make_unique<Recorder>(m_boxes))) { }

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
