/*
 * Swaps the button's text for a turning ring while it is busy: setBusy runs an endless animation
 * whose ticks store an angle and ask for a repaint, and paintEvent draws the ring at that angle.
 */
#include "features/profile/presentation/spinner_button.h"

#include <QPainter>
#include <QVariantAnimation>

SpinnerButton::SpinnerButton(const QString& text, QWidget* parent) : QPushButton(text, parent), m_label(text)
{
    setAccessibleName(text);
}

void SpinnerButton::setLabel(const QString& text)
{
    m_label = text;
    setAccessibleName(text);
    // While busy the new text is only stored; setBusy(false) puts it on the button.
    if (!m_busy)
        setText(text);
}

void SpinnerButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : m_label);
    if (busy) {
        if (!m_spin) {
            m_spin = new QVariantAnimation(this);
            m_spin->setStartValue(0);
            m_spin->setEndValue(360);
            m_spin->setDuration(900);
            m_spin->setLoopCount(-1);
            connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_angle = v.toInt();
                update();
            });
        }
        m_spin->start();
    } else if (m_spin) {
        m_spin->stop();
    }
    update();
}

void SpinnerButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!m_busy)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(18, height() - 10);
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPen pen(palette().color(QPalette::Disabled, QPalette::ButtonText), 2.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts arc angles anticlockwise in sixteenths of a degree, so the minus turns the ring
    // clockwise: at m_angle 90 the arc starts at -1440, the bottom.
    p.drawArc(ring, -m_angle * 16, 270 * 16);
}
