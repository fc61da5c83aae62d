/*
 * Builds the small styled widgets the commission and payroll screens put on their pages, and two
 * dialogs for picking dates. Each function in commission_ui returns a new widget that the given
 * parent owns, with its look set in its own style sheet. Both dialogs are put together from the
 * same file-local heading, button row and date limits. The dialogs keep no copy of the choice:
 * selectedDate() and range() read it from the date widgets, so they must be called while the
 * dialog still exists.
 */
#include "features/commission/presentation/commission_widgets.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable commissionWidgetTexts({
    {"cwCancel", "Cancel", "Batal"},
    {"cwOk", "OK", "OK"},
    {"cwFirstDay", "Start date", "Tanggal mulai"},
    {"cwLastDay", "End date", "Tanggal akhir"},
});

QString cwText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Both dialogs accept dates from this day to the one below, with both ends included.
const QDate kCwEarliest(2020, 1, 1);
const QDate kCwLatest(2100, 1, 1);

// The buttons are added by role with their own texts instead of as standard buttons, so their
// wording comes from the table above. Since OK is the default button, Enter accepts the dialog.
QDialogButtonBox* cwButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(cwText("cwCancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    auto* ok = buttons->addButton(cwText("cwOk"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QLabel* cwHeading(const QString& title, QWidget* parent)
{
    auto* heading = new QLabel(title, parent);
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: %1;")
                               .arg(AppTheme::colorName(AppColors::primary)));
    return heading;
}

} // namespace

namespace commission_ui {

QFrame* card(QWidget* parent, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    // The selector names this one frame. A plain QFrame rule would also draw the border around
    // each label inside the card, because QLabel derives from QFrame. Renaming the frame later
    // would drop its style.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 14px; }")
                             .arg(objectName, AppTheme::colorName(AppColors::border)));
    return frame;
}

QLabel* pill(const QString& text, const QColor& color, QWidget* parent, bool filled)
{
    auto* label = new QLabel(text, parent);
    QColor tint = color;
    tint.setAlpha(30);
    // The tint has to be written as HexArgb, because name() alone leaves out the alpha. With
    // #10B981 and alpha 30 the background becomes #1e10b981, a faint green behind solid green
    // text.
    label->setStyleSheet(QStringLiteral("border-radius: 9px; padding: 2px 9px; font-size: 11px; font-weight: 700; "
                                        "color: %1; background: %2;")
                             .arg(filled ? QStringLiteral("white") : color.name(),
                                  filled ? color.name() : tint.name(QColor::HexArgb)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* avatar(const QString& letter, const QColor& color, QWidget* parent, bool round)
{
    auto* label = new QLabel(letter, parent);
    label->setFixedSize(44, 44);
    label->setAlignment(Qt::AlignCenter);
    QColor tint = color;
    tint.setAlpha(36);
    // The label is 44 pixels square, so a radius of 22, half its side, makes a full circle, while
    // 12 only rounds the corners.
    label->setStyleSheet(QStringLiteral("border-radius: %1px; background: %2; color: %3; font-size: 18px; "
                                        "font-weight: 700;")
                             .arg(round ? 22 : 12)
                             .arg(tint.name(QColor::HexArgb), color.name()));
    return label;
}

namespace {
QString cwTextStyle(int px, int weight, QRgb color)
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent; border: none;")
        .arg(px)
        .arg(weight)
        .arg(AppTheme::colorName(color));
}
} // namespace

QLabel* elidedText(const QString& value, int px, int weight, QRgb color, QWidget* parent)
{
    auto* label = new ElidedLabel(parent);
    label->setStyleSheet(cwTextStyle(px, weight, color));
    label->setFullText(value);
    return label;
}

QLabel* text(const QString& value, int px, int weight, QRgb color, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    // Without this, QLabel guesses the format, and a name containing something like "<b>" would be
    // drawn as markup instead of as typed.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3; background: transparent; "
                                        "border: none;")
                             .arg(px)
                             .arg(weight)
                             .arg(AppTheme::colorName(color)));
    return label;
}

} // namespace commission_ui

PayrollMonthDialog::PayrollMonthDialog(const QString& helpText, QDate initial, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("payrollMonthDialog"));
    setWindowTitle(helpText);
    setAccessibleName(helpText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cwHeading(helpText, this));
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("monthCalendar"));
    m_calendar->setAccessibleName(helpText);
    m_calendar->setDateRange(kCwEarliest, kCwLatest);
    m_calendar->setSelectedDate(initial);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    layout->addWidget(cwButtons(this));
    // A double click on a day, or Enter in the calendar, accepts the dialog without the OK button.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate PayrollMonthDialog::selectedDate() const
{
    return m_calendar->selectedDate();
}

PayrollRangeDialog::PayrollRangeDialog(const QString& helpText, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("payrollRangeDialog"));
    setWindowTitle(helpText);
    setAccessibleName(helpText);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cwHeading(helpText, this));
    auto* form = new QFormLayout;
    auto makeEdit = [this](const QString& name, QDate value) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
        edit->setDateRange(kCwEarliest, kCwLatest);
        edit->setDate(value);
        return edit;
    };
    m_first = makeEdit(QStringLiteral("rangeFirst"), first);
    // A last day before the first is replaced by the first: 10 March and 5 March open as 10 March
    // in both fields.
    m_last = makeEdit(QStringLiteral("rangeLast"), last < first ? first : last);
    // This has to be set once by hand, because the connection below fires only on later changes.
    m_last->setMinimumDate(m_first->date());
    // Raising the minimum also moves a last day that has fallen below it. With 1 to 31 January
    // shown, setting the first day to 5 February makes the last day 5 February too, so range()
    // stays in order.
    connect(m_first, &QDateEdit::dateChanged, this, [this](QDate date) { m_last->setMinimumDate(date); });
    form->addRow(cwText("cwFirstDay"), m_first);
    form->addRow(cwText("cwLastDay"), m_last);
    layout->addLayout(form);
    layout->addWidget(cwButtons(this));
}

std::pair<QDate, QDate> PayrollRangeDialog::range() const
{
    return {m_first->date(), m_last->date()};
}
