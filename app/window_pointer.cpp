/*
 * Keeps the window's pointer in step with where the pointer is and whether the window is busy.
 * setShape sets the window's own cursor, and for the busy shape alone also pushes one
 * application-wide override cursor, which is popped when the shape leaves busy or the object is
 * destroyed. m_overrideShown keeps the pushes and pops paired. The filter that watch installs
 * turns mouse moves into overButton or overSurface, and both leave a busy shape alone.
 */
#include "app/window_pointer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QWidget>

#include "support/cursor_file.h"

namespace pelomar {

WindowPointer::WindowPointer(QWidget& window) : QObject(&window), m_window(window) {}

WindowPointer::~WindowPointer() {
    if (m_overrideShown) QGuiApplication::restoreOverrideCursor();
}

void WindowPointer::setShape(PointerShape shape) {
    m_shape = shape;
    // The hourglass covers every control, the text box's own pointer included.
    const bool busy = shape == PointerShape::Busy;
    if (busy != m_overrideShown) {
        if (busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QGuiApplication::restoreOverrideCursor();
        }
        m_overrideShown = busy;
    }
    // Without a loaded hand image the hand shape falls back to the arrow.
    if (shape == PointerShape::Hand && m_hand) {
        m_window.setCursor(*m_hand);
    } else if (shape == PointerShape::Busy) {
        m_window.setCursor(Qt::WaitCursor);
    } else {
        m_window.setCursor(Qt::ArrowCursor);
    }
}

void WindowPointer::overButton() {
    if (!isBusy()) setShape(PointerShape::Hand);
}

void WindowPointer::overSurface() {
    if (!isBusy()) setShape(PointerShape::Default);
}

bool WindowPointer::loadHand(const QString& file) {
    m_hand = loadCursorFile(file);
    return m_hand.has_value();
}

void WindowPointer::watch(const QList<QWidget*>& areas) {
    for (QWidget* area : areas) {
        area->setMouseTracking(true);
        area->installEventFilter(this);
    }
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        // A disabled button offers nothing to click: the pointer there is that of the surface
        // it stands on.
        const auto* button = qobject_cast<QPushButton*>(watched);
        if (button && button->isEnabled()) {
            overButton();
        } else {
            overSurface();
        }
    }
    // Mouse moves are passed on, not eaten, so the watched control still receives them.
    return QObject::eventFilter(watched, event);
}

}  // namespace pelomar
