/*
 * Fits form fields with prefix, suffix and help labels, formats rupiah amounts, builds combo boxes
 * and parses whole numbers. promoDecorate creates the affix labels hidden, and promoSetAffix later
 * fills and shows them. The helpers keep no state of their own; the widgets hold it.
 */
#include "features/promotion/presentation/promotion_form_parts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/form_field.h"

// When the field's layout is not a QVBoxLayout, this returns without writing prefix or suffix, so
// callers should initialise those pointers to null, which promoSetAffix accepts.
void promoDecorate(FormField* field, QLabel** prefix, QLabel** suffix, const QString& help)
{
    auto* layout = qobject_cast<QVBoxLayout*>(field->layout());
    if (!layout)
        return;
    QLineEdit* edit = field->lineEdit();
    // Taken before the edit is removed: afterwards indexOf would give -1, and insertLayout would
    // append the row at the end.
    const int at = layout->indexOf(edit);
    layout->removeWidget(edit);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* before = new QLabel(field);
    before->setObjectName(QStringLiteral("fieldPrefix"));
    before->setStyleSheet(QStringLiteral("color: #6B7280;"));
    auto* after = new QLabel(field);
    after->setObjectName(QStringLiteral("fieldSuffix"));
    after->setStyleSheet(QStringLiteral("color: #6B7280;"));
    row->addWidget(before);
    row->addWidget(edit, 1);
    row->addWidget(after);
    layout->insertLayout(at, row);
    before->hide();
    after->hide();
    if (prefix)
        *prefix = before;
    if (suffix)
        *suffix = after;
    if (!help.isEmpty()) {
        auto* note = new QLabel(help, field);
        note->setObjectName(QStringLiteral("fieldHelp"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
        layout->addWidget(note);
    }
}

void promoSetAffix(QLabel* label, const QString& text)
{
    if (!label)
        return;
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void promoRupiahEntry(FormField* field, std::function<bool()> active)
{
    AmountInputFormatter::withoutSymbol().onlyWhile(std::move(active)).attach(field);
}

namespace {

// Changes its selection by wheel only while focused, which relies on the focus policy
// promoChoiceBox sets.
class FocusedWheelComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();  // on to the scrolling form around it
    }
};

} // namespace

QComboBox* promoChoiceBox(QWidget* parent)
{
    auto* box = new FocusedWheelComboBox(parent);
    // Not focused by the wheel either: a turn over it while scrolling is no choice.
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

// The whole trimmed text must parse: " 25 " gives 25, while "", "12a", "1.000" or an overflowing
// number gives the fallback. Negative numbers pass through.
qint64 promoWholeNumber(const QString& text, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}
