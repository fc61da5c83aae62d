/*
 * Asks the cashier for the cash handed over and lets the dialog be accepted only when that sum
 * lies between the amount due and a fixed limit above it. The constructor builds the widgets and
 * wires them, then every edit of the field runs refresh(), which judges the text and sets both the
 * status line and the state of the confirm button. A press on confirm goes through confirm(),
 * which tests the text again before accepting. No amount is stored: cashReceived() reads the field
 * at each call, so the field is the one source for the status, the checks and the caller.
 */
#include "features/cart/presentation/cash_input_dialog.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key and its text in two languages. The placeholders are filled by position: in
// cash_too_much they are the limit, the number of notes and the value of one note, so a changed
// text must keep that numbering.
const L10nTable cashTexts({
    {"cash_title", "Cash Payment", "Pembayaran Tunai"},
    {"cash_total", "Total Amount", "Total Pembayaran"},
    {"cash_received", "Cash Received", "Tunai Diterima"},
    {"cash_change", "Change", "Ubah"},
    {"cash_need_more", "Need %1 more", "Kurang %1"},
    {"cash_confirm", "Confirm", "Konfirmasi"},
    {"cash_cancel", "Cancel", "Batal"},
    {"cash_required", "Required", "Wajib diisi"},
    {"cash_too_much", "Cash received cannot be more than %1 (the total plus %2 × %3).",
     "Tunai diterima tidak boleh lebih dari %1 (total ditambah %2 × %3)."},
});

// The lookup runs at each call. The title, labels and buttons therefore keep the texts they were
// built with, while the status line is looked up anew on each refresh().
QString cashText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

CashInputDialog::CashInputDialog(double amountDue, QWidget* parent) : QDialog(parent), m_due(amountDue)
{
    setObjectName(QStringLiteral("cashInputDialog"));
    setWindowTitle(cashText("cash_title"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::Money, QColor::fromRgba(AppColors::primary), 24));
    auto* title = new QLabel(cashText("cash_title"), this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    head->addWidget(icon);
    head->addWidget(title, 1);
    layout->addLayout(head);

    auto* totalBox = new QFrame(this);
    totalBox->setFrameShape(QFrame::StyledPanel);
    auto* totalLayout = new QVBoxLayout(totalBox);
    totalLayout->addWidget(new QLabel(cashText("cash_total"), totalBox));
    auto* due = new QLabel(CurrencyFormatter::format(amountDue), totalBox);
    due->setObjectName(QStringLiteral("amountDueValue"));
    due->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    totalLayout->addWidget(due);
    layout->addWidget(totalBox);

    auto* form = new QFormLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("cashReceivedField"));
    m_field->setPlaceholderText(QStringLiteral("Rp "));
    form->addRow(cashText("cash_received"), m_field);
    layout->addLayout(form);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("cashError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_error->hide();
    layout->addWidget(m_error);
    // The callback writes to m_error, so that label has to exist before the formatter is attached.
    // An empty reason hides the label again.
    AmountInputFormatter::withoutSymbol().attach(m_field, [this](const QString& why) {
        m_error->setText(why);
        m_error->setVisible(!why.isEmpty());
    });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("cashStatus"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(cashText("cash_cancel"), this);
    AppTheme::markSecondaryButton(m_cancel);
    m_confirm = new QPushButton(cashText("cash_confirm"), this);
    m_confirm->setObjectName(QStringLiteral("confirmCashButton"));
    // As the default button it takes Enter from the field; while refresh() has it disabled, Enter
    // does nothing.
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    // Connected only now because refresh() uses m_status and m_confirm. The direct call at the end
    // sets the first status, since no text change has fired yet.
    connect(m_field, &QLineEdit::textChanged, this, &CashInputDialog::refresh);
    connect(m_confirm, &QPushButton::clicked, this, &CashInputDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
    refresh();
}

double CashInputDialog::cashReceived() const
{
    // A text that cannot be read gives 0, the same as a typed 0, which is why refresh() and
    // confirm() ask for a refusal before they trust this number.
    return AmountInputFormatter::read(m_field->text()).value_or(0);
}

QString CashInputDialog::statusText() const
{
    return m_status->text();
}

// Tests run from the text to the amount: a refused text, then too much cash, then enough or short.
// Each outcome sets the status text, its colour and the confirm button together, so none is left
// over from the previous edit.
void CashInputDialog::refresh()
{
    if (!AmountInputFormatter::refusal(m_field->text()).isEmpty()) {
        // The reason shows under the field; no change is worked out from a text that does not read.
        m_status->setText(QStringLiteral("ⓘ ") + cashText("cash_change") + QStringLiteral(": -"));
        m_status->setStyleSheet(QStringLiteral("padding: 8px; border-radius: 8px; background: #FFEDD5;"));
        m_confirm->setEnabled(false);
        return;
    }
    const double cash = cashReceived();
    // The limit itself still passes: for 120,000 due it is 120,000 + 5 × 100,000 = 620,000, and
    // only more than that is turned down.
    if (cash > maxCashFor(m_due)) {
        m_status->setText(QStringLiteral("ⓘ ")
                          + cashText("cash_too_much")
                                .arg(CurrencyFormatter::format(maxCashFor(m_due)), QString::number(kNotesOverDue),
                                     CurrencyFormatter::format(kLargestNote)));
        m_status->setStyleSheet(QStringLiteral("padding: 8px; border-radius: 8px; background: #FFEDD5;"));
        m_confirm->setEnabled(false);
        return;
    }
    // For 47,500 due, 50,000 shows a change of 2,500, 40,000 shows 7,500 still needed, and 0 shows
    // a dash. Exact cash counts as enough.
    const bool enough = cash >= m_due;
    QString text = cashText("cash_change") + QStringLiteral(": ");
    if (enough)
        text += CurrencyFormatter::format(cash - m_due);
    else
        text += cash > 0 ? cashText("cash_need_more").arg(CurrencyFormatter::format(m_due - cash)) : QStringLiteral("-");
    m_status->setText((enough ? QStringLiteral("✓ ") : QStringLiteral("ⓘ ")) + text);
    m_status->setStyleSheet(QStringLiteral("padding: 8px; border-radius: 8px; background: %1;")
                                .arg(enough ? QStringLiteral("#DCFCE7") : QStringLiteral("#FFEDD5")));
    m_confirm->setEnabled(enough);
}

void CashInputDialog::confirm()
{
    // An entry is required even for an amount due of 0, which the 0 read from an empty field would
    // otherwise cover.
    if (m_field->text().trimmed().isEmpty()) {
        m_error->setText(cashText("cash_required"));
        m_error->show();
        return;
    }
    if (const QString why = AmountInputFormatter::refusal(m_field->text()); !why.isEmpty()) {
        m_error->setText(why);
        m_error->show();
        return;
    }
    // Stays open without a new message, as refresh() has already put the reason in the status
    // line.
    if (cashReceived() < m_due || cashReceived() > maxCashFor(m_due))
        return;
    accept();
}
