#include "support/progress_bar.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace pelomar {

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent), m_text(QCoreApplication::translate("Run", "Progress Bar")) {
    setRange(0, 100);
    QProgressBar::setValue(0);
    setAlignment(Qt::AlignCenter);
    setTextVisible(true);
}

void ProgressBar::setText(const QString& text) {
    m_text = text;
    update();
}

void ProgressBar::setValue(double value) {
    // The process runner may push past the end on a slow last file: show a full bar.
    const double clamped = std::clamp(std::isnan(value) ? 0.0 : value, 0.0, 100.0);
    QProgressBar::setValue(static_cast<int>(std::lround(clamped)));
}

}  // namespace pelomar
