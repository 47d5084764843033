// Modal message boxes behind a small interface, so tests can answer them.
#pragma once

#include <QString>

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

}  // namespace pelomar
