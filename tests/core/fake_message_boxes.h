// Message boxes that record what they were asked to show and answer from a queue.
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "support/message_boxes.h"

namespace pelomar::testing {

class FakeMessageBoxes : public MessageBoxes {
  public:
    struct Shown {
        QString title;
        QString text;
        Icon icon = Icon::None;
        bool question = false;
        bool offeredFolder = false;
    };

    void inform(const QString& title, const QString& text, Icon icon) override {
        shown.push_back({title, text, icon, false});
    }
    bool askYesNo(const QString& title, const QString& text) override {
        shown.push_back({title, text, Icon::None, true});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    bool informOfferingFolder(const QString& title, const QString& text) override {
        shown.push_back({title, text, Icon::None, false, true});
        return openFolderAnswer;
    }

    std::vector<Shown> shown;
    // The answer to a box that offers "Open Folder".
    bool openFolderAnswer = false;
    // Answers for askYesNo, used front first; No once they run out.
    std::deque<bool> answers;
};

}  // namespace pelomar::testing
