// What the conversion run and the process runner need of the progress bar.
#pragma once

#include <QString>

namespace pelomar {

class ProgressBarControl {
  public:
    virtual ~ProgressBarControl() = default;
    // Shown verbatim: a '%' in a file name is not a format.
    virtual void setText(const QString& text) = 0;
    // 0..100; larger values show as full.
    virtual void setValue(double value) = 0;
};

}  // namespace pelomar
