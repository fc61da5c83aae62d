/*
 * Draws the closed box itself, so that its label can be cut while the current text stays whole.
 * shownText() measures the room the style leaves for the label, and paintEvent() puts the result
 * into the style option.
 */
#include "core/widgets/elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

ElidedComboBox::ElidedComboBox(QWidget* parent) : QComboBox(parent)
{
    // The width comes from 12 characters and the icon, whatever entries are added later.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    connect(this, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { setToolTip(currentIndex() < 0 ? QString() : text); });
}

QString ElidedComboBox::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = currentIndex() < 0 ? placeholderText() : option.currentText;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Two pixels are held back from the field, and a box narrower than that counts as no room.
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, field.width() - 2));
}

void ElidedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty())
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    // The option is a local copy, so the cut text reaches this painting and not currentText().
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
