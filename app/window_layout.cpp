#include "app/window_layout.h"

#include <QPushButton>

namespace pelomar {

int px(int twips) {
    return twips / 15;
}

QRect twipRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

QString wrappingToolTip(const QString& text) {
    return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
}

QFont arial(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setFont(arial(11.25));
    button->setMouseTracking(true);
    // A pointer move over a button is the button's alone: passed on, it would reach the frame
    // or the window behind it, whose handler would take back the hand just shown.
    button->setAttribute(Qt::WA_NoMousePropagation);
    button->setAutoDefault(false);
    return button;
}

}  // namespace pelomar
