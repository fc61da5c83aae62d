/*
 * Fits plain text to the width a label is given, on one line or on two. Both labels keep the whole
 * text in m_fullText and give QLabel the cut form, which is worked out again on a new text, a
 * resize and a font or style change. twoLinesElided() does the cutting for TwoLineLabel, both for
 * the text it shows and for the height it reports.
 */
#include "core/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>

QString twoLinesElided(const QString& text, const QFont& font, int width)
{
    if (width <= 0)
        return text;
    // The layout serves to find where the first line ends; the rest is then cut as one string by
    // the font metrics.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return text;
    }
    first.setLineWidth(width);
    // The first line's length includes the blank it broke at: if "Blue cotton " fits, firstEnd is
    // 12 and the second line starts at "shirt".
    const int firstEnd = first.textStart() + first.textLength();
    layout.endLayout();
    // Text that fits comes back without a line break, which heightForWidth() relies on to count
    // the lines.
    if (firstEnd >= text.size())
        return text;
    return text.left(firstEnd).trimmed() + QLatin1Char('\n')
        + QFontMetrics(font).elidedText(text.mid(firstEnd).trimmed(), Qt::ElideRight, width);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets a layout squeeze or stretch the label whatever its text, so sizeHint()'s width
    // does not hold a row open.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height());
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(m_fullText) + m.left() + m.right() + 2, QLabel::sizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        elide();
}

void ElidedLabel::elide()
{
    const int room = contentsRect().width();
    const QString shown = room > 0 ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, room) : m_fullText;
    // QLabel::setText() asks for a new layout, which can resize the label and lead back here;
    // skipping an equal text ends that round.
    if (shown != text())
        QLabel::setText(shown);
    setToolTip(shown != m_fullText ? m_fullText : QString());
}

TwoLineLabel::TwoLineLabel(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFullText(text);
}

void TwoLineLabel::setFullText(const QString& text)
{
    m_fullText = text;
    setAccessibleName(text);
    // Before the label has a width there is nothing to cut to, so the whole text stands until the
    // first resize fits it.
    if (contentsRect().width() > 0)
        fit();
    else
        QLabel::setText(text);
    updateGeometry();
}

// Gives the text for a width the label does not have yet, without changing the label, since
// layouts ask for heights before they settle on a width.
QString TwoLineLabel::shownAt(int width) const
{
    const QMargins m = contentsMargins();
    return twoLinesElided(m_fullText, font(), width - m.left() - m.right());
}

int TwoLineLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = shownAt(width).contains(QLatin1Char('\n')) ? 2 : 1;
    // With a line spacing of 18 and a font height of 16, two lines take 18 + 16 = 34 pixels plus
    // the margins.
    return fontMetrics().lineSpacing() * (lines - 1) + fontMetrics().height() + m.top() + m.bottom();
}

QSize TwoLineLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3 + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
}

QSize TwoLineLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(m_fullText) + m.left() + m.right() + 2;
    return QSize(width, heightForWidth(width));
}

void TwoLineLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void TwoLineLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        fit();
    }
}

void TwoLineLabel::fit()
{
    const int room = contentsRect().width();
    if (room <= 0)
        return;
    const QString shown = twoLinesElided(m_fullText, font(), room);
    if (shown != text())
        QLabel::setText(shown);
    // Comparing with the whole text would not do here: a text wrapped in two but shown in full
    // differs from it by the line break.
    const bool cut = shown.endsWith(QChar(0x2026)) && !m_fullText.endsWith(QChar(0x2026));
    setToolTip(cut ? m_fullText : QString());
}
