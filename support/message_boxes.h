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
};

}  // namespace pelomar
