// The window's pointer: the hand over a button that can be clicked, the arrow elsewhere, and the
// hourglass over everything while the window is busy.
#pragma once

#include <QCursor>
#include <QList>
#include <QObject>
#include <optional>

#include "support/pointer_shape.h"

class QWidget;

namespace pelomar {

class WindowPointer : public QObject {
  public:
    explicit WindowPointer(QWidget& window);
    // Takes back the hourglass that covers the whole program.
    ~WindowPointer() override;

    PointerShape shape() const { return m_shape; }
    void setShape(PointerShape shape);
    bool isBusy() const { return m_shape == PointerShape::Busy; }

    // The pointer has moved over a push button, or over the other areas; the hourglass stays.
    void overButton();
    void overSurface();

    // The hand's image from a cursor file; false when the file holds no cursor.
    bool loadHand(const QString& file);
    bool hasHandImage() const { return m_hand.has_value(); }

    // Follows the pointer over these controls: the hand over an enabled push button, the
    // arrow over anything else.
    void watch(const QList<QWidget*>& areas);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& m_window;
    PointerShape m_shape = PointerShape::Default;
    bool m_overrideShown = false;
    std::optional<QCursor> m_hand;
};

}  // namespace pelomar
