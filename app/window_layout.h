// How the window's controls are measured and dressed.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QPushButton;
class QWidget;

namespace pelomar {

// The window was laid out in twips, 15 to a pixel; a part pixel is dropped.
int px(int twips);
QRect twipRect(int left, int top, int width, int height);

// Qt wraps a tip only when it is rich text; a plain one is drawn as one line, which a long
// sentence in some languages stretches across the screen.
QString wrappingToolTip(const QString& text);

// Bold Arial of this many points, the window's typeface.
QFont arial(double points);

// A push button in the window's style, placed at geometry.
QPushButton* makeButton(QWidget* parent, const QString& caption, QRect geometry);

}  // namespace pelomar
