// Modal message boxes behind a small interface, so tests can answer them.
#pragma once

#include <QString>
#include <functional>
#include <utility>

namespace pelomar {

class MessageBoxes {
  public:
    enum class Icon { None, Warning };

    virtual ~MessageBoxes() = default;
    // A box with one OK button. An empty title shows the application title.
    virtual void inform(const QString& title, const QString& text, Icon icon) = 0;
    // A box with Yes and No buttons and no icon; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // A box with no icon and two buttons, OK and "Open Folder"; true for "Open Folder".
    virtual bool informOfferingFolder(const QString& title, const QString& text) {
        inform(title, text, Icon::None);
        return false;
    }
};

// Boxes that show a title of the caller's choosing, asked for each time, where they are given
// none.
class TitledMessageBoxes : public MessageBoxes {
  public:
    TitledMessageBoxes(MessageBoxes& boxes, std::function<QString()> title)
        : m_boxes(boxes), m_title(std::move(title)) {}
    void inform(const QString& title, const QString& text, Icon icon) override {
        m_boxes.inform(titleOr(title), text, icon);
    }
    bool askYesNo(const QString& title, const QString& text) override {
        return m_boxes.askYesNo(titleOr(title), text);
    }
    bool informOfferingFolder(const QString& title, const QString& text) override {
        return m_boxes.informOfferingFolder(titleOr(title), text);
    }

  private:
    QString titleOr(const QString& title) const { return title.isEmpty() ? m_title() : title; }

    MessageBoxes& m_boxes;
    std::function<QString()> m_title;
};

}  // namespace pelomar
