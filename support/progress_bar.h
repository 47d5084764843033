// The window's progress bar: range 0..100, text shown exactly as set.
#pragma once

#include <QProgressBar>

#include "support/progress_bar_control.h"

namespace pelomar {

class ProgressBar : public QProgressBar, public ProgressBarControl {
    Q_OBJECT
  public:
    explicit ProgressBar(QWidget* parent = nullptr);

    void setText(const QString& text) override;
    void setValue(double value) override;
    QString text() const override { return m_text; }

  private:
    QString m_text;
};

}  // namespace pelomar
