/*
 * Keeps the whole text apart from QPushButton's own text, which holds just the cut and escaped
 * form now drawn. Both size hints are measured from the stored strings, so cutting the text does
 * not make the button ask for less room. A new text, a resize and a font or style change all end
 * in elide().
 */
#include "core/widgets/elided_button.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

void ElidedButton::setFullText(const QString& text)
{
    m_fullText = text;
    updateGeometry();
    elide();
}

void ElidedButton::setMinimumShownText(const QString& text)
{
    m_minimumShown = text;
    updateGeometry();
}

void ElidedButton::setToolTipWhenCut(bool on)
{
    m_toolTipWhenCut = on;
    elide();
}

QSize ElidedButton::sizeHint() const
{
    return sizeFor(m_fullText);
}

QSize ElidedButton::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    // A whole text narrower than the minimum one sets the minimum itself, so "OK" does not ask for
    // the width of "……".
    return QSize(std::min(whole.width(), sizeFor(m_minimumShown).width()), whole.height());
}

void ElidedButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    elide();
}

void ElidedButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        elide();
    }
}

// What the style makes of the icon and `text`, as QPushButton measures it.
QSize ElidedButton::sizeFor(const QString& text) const
{
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString measured = text.isEmpty() && icon().isNull() ? QStringLiteral("XXXX") : text;
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, measured);
    int w = textSize.width();
    int h = textSize.height();
    if (!icon().isNull()) {
        // The 4 pixels are the gap between icon and text; elide() takes off the same amount, so
        // the two must change together.
        w += option.iconSize.width() + 4;
        h = std::max(h, option.iconSize.height());
    }
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(w, h), this);
}

void ElidedButton::elide()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).width();
    if (!icon().isNull())
        room -= option.iconSize.width() + 4;
    // At its hinted width or more the button takes the whole text without measuring the room, so a
    // style's slightly narrow contents rectangle cannot cut it.
    const QString shown =
        width() >= sizeHint().width() ? m_fullText : fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, room));
    // Works on a copy, as the tooltip test below needs the unescaped text: "R&D" is set as "R&&D"
    // and drawn as "R&D".
    const QString escaped = QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (escaped != text())
        setText(escaped);
    if (m_toolTipWhenCut)
        setToolTip(shown != m_fullText ? m_fullText : QString());
}
