/*
 * Builds the page on which an employee asks for a salary advance, and sends the request. The
 * constructor lays out the form, and the quick-amount chips only fill in the amount field. The
 * button and Enter in that field both lead to _submit, which checks the amount, compares it with
 * half the base salary and awaits the repository. Because the page can go away during that wait,
 * what follows it first checks that the page still exists and is shown. Success opens a dialog
 * whose outcome decides whether the page is popped; failure leaves the form filled in for another
 * try.
 */
#include "features/commission/presentation/advance_request_screen.h"

#include <cmath>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/commission/data/payroll_repository.h"
#include "features/commission/presentation/commission_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// The table is not used by name again: arText reaches its entries by key, so a key renamed here
// must be renamed at its calls too. The 50% in arLimitText is plain text and has to be kept in
// step with the halving in _submit. arOverLimit ends in a space because the formatted limit is
// appended straight to it.
const L10nTable advanceRequestTexts({
    {"arTitle", "Advance Request", "Pengajuan Kasbon"},
    {"arHeaderTitle", "Request Salary Advance", "Ajukan Pinjaman Gaji"},
    {"arHeaderLine", "Request will be reviewed by Owner, HR, or Finance within 24 hours.",
     "Pengajuan akan ditinjau oleh Owner, HR, atau Finance dalam 24 jam."},
    {"arQuickSelect", "Quick Select", "Pilih Cepat"},
    {"arAmount", "Request Amount", "Jumlah Pengajuan"},
    {"arReason", "Request Reason", "Alasan Pengajuan"},
    {"arReasonHint", "Explain your reason for the advance...", "Jelaskan alasan pengajuan kasbon Anda..."},
    {"arLimitTitle", "Compliance Limit", "Batas Kepatuhan"},
    {"arLimitText", "To comply with regulations, salary advances are capped at 50% of your Base Salary.",
     "Sesuai peraturan, kasbon dibatasi maksimal 50% dari Gaji Pokok Anda."},
    {"arDeductNote", "Advance will be deducted from next month's salary.",
     "Kasbon akan dipotong dari gaji bulan berikutnya."},
    {"arSend", "Send Request", "Kirim Pengajuan"},
    {"arSending", "Sending...", "Mengirim..."},
    {"arEnterAmount", "Enter request amount", "Masukkan jumlah pengajuan"},
    {"arInvalidAmount", "Invalid amount", "Jumlah tidak valid"},
    {"arOverLimit", "Request exceeds compliance limit of ", "Permintaan melebihi batas kepatuhan sebesar "},
    {"arSuccessTitle", "Request Successful!", "Pengajuan Berhasil!"},
    {"arSuccessText",
     "Your salary advance request has been sent and will be reviewed by Owner, HR, or Finance.",
     "Pengajuan kasbon Anda telah dikirim dan akan ditinjau oleh Owner, HR, atau Finance."},
    {"arDone", "Done", "Selesai"},
});

// The lookup happens at each call, so labels filled in the constructor keep the text they got
// then, while the button's caption is looked up again whenever setSubmitting runs.
QString arText(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr QRgb kArGreen = 0xFF10B981;
constexpr QRgb kArBlue = 0xFF2563EB;
constexpr QRgb kArAmber = 0xFFD97706;

QLabel* arHeading(const QString& text, QWidget* parent)
{
    return commission_ui::text(text, 15, 700, AppColors::textPrimary, parent);
}

// The object name does two jobs: it identifies the box and it narrows the style rule to it. QLabel
// is itself a QFrame, so a plain QFrame rule would also draw the border and background around the
// labels inside. Each box therefore needs its own name.
QFrame* arInfoBox(AppIcon icon, QRgb color, const QString& title, const QString& body, QWidget* parent,
                  const QString& objectName)
{
    auto* box = new QFrame(parent);
    box->setObjectName(objectName);
    QColor tint = QColor::fromRgba(color);
    // Alpha 22 of 255 leaves about 9% of the colour as background. The style needs HexArgb for it,
    // since the plain name() used for the border drops the alpha.
    tint.setAlpha(22);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(objectName, tint.name(QColor::HexArgb), QColor::fromRgba(color).name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    auto* picture = new QLabel(box);
    picture->setPixmap(appIconPixmap(icon, QColor::fromRgba(color), 22));
    row->addWidget(picture, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    // An empty title adds no label, so the body text starts at the top, as in the deduction note.
    if (!title.isEmpty())
        column->addWidget(commission_ui::text(title, 14, 700, color, box));
    QLabel* text = commission_ui::text(body, 13, 400, AppColors::textPrimary, box);
    text->setWordWrap(true);
    column->addWidget(text);
    row->addLayout(column, 1);
    return box;
}

} // namespace

// Whole rupiah, shown as chips in this order. They are not filtered by salary: with a base salary
// of 1,500,000 the limit is 750,000, so the 1,000,000 chip still fills the field and is refused on
// sending.
const QList<qint64> AdvanceRequestScreen::kQuickAmounts = {100000, 250000, 500000, 1000000};

// Gives the digits without a currency sign, because the "Rp" before the field is a separate label.
QString AdvanceRequestScreen::_formatCurrency(qint64 amount)
{
    return CurrencyFormatter::groupDigits(QString::number(amount));
}

QString AdvanceRequestScreen::quickAmountLabel(qint64 amount)
{
    // The short compact form of the Indonesian locale: "100 rb", "1 jt".
    const QString nbsp(QChar(0x00A0));
    QString compact;
    // At most three significant digits are kept: 250000 becomes 250 and gets "rb", 1250000 becomes
    // 1.25 and gets "jt". The larger unit has to be tested first, as a million also passes the
    // thousand test.
    if (amount >= 1000000)
        compact = QLocale::c().toString(double(amount) / 1000000.0, 'g', 3) + nbsp + QStringLiteral("jt");
    else if (amount >= 1000)
        compact = QLocale::c().toString(double(amount) / 1000.0, 'g', 3) + nbsp + QStringLiteral("rb");
    else
        compact = QString::number(amount);
    compact.replace(QStringLiteral("jt"), QStringLiteral(" Jt"));
    return QStringLiteral("Rp ") + compact;
}

AdvanceRequestScreen::AdvanceRequestScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdvanceRequestScreen"));
    setWindowTitle(arText("arTitle"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the body follow the width of the viewport, so the long texts wrap instead of running
    // out sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(14);

    // Header card.
    auto* header = new QFrame(body);
    header->setObjectName(QStringLiteral("advanceHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#advanceHeader { background: %1; border-radius: 18px; }")
                              .arg(AppTheme::colorName(AppColors::primary)));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    auto* wallet = new QLabel(header);
    wallet->setPixmap(appIconPixmap(AppIcon::Wallet, Qt::white, 36));
    headerRow->addWidget(wallet);
    auto* headerText = new QVBoxLayout;
    headerText->addWidget(commission_ui::text(arText("arHeaderTitle"), 19, 700, 0xFFFFFFFF, header));
    QLabel* headerLine = commission_ui::text(arText("arHeaderLine"), 13, 400, 0xFFECFDF5, header);
    headerLine->setWordWrap(true);
    headerText->addWidget(headerLine);
    headerRow->addLayout(headerText, 1);
    column->addWidget(header);

    // Quick amounts.
    column->addWidget(arHeading(arText("arQuickSelect"), body));
    auto* chips = new QHBoxLayout;
    for (const qint64 amount : kQuickAmounts) {
        auto* chip = new QPushButton(quickAmountLabel(amount), body);
        chip->setObjectName(QStringLiteral("quickAmount_%1").arg(amount));
        AppTheme::markSecondaryButton(chip);
        // The amount is captured by value, since the loop variable is gone by the time a chip is
        // clicked.
        connect(chip, &QPushButton::clicked, this, [this, amount] { _onQuickAmountSelected(amount); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    column->addLayout(chips);

    // Amount.
    QLabel* amountLabel = arHeading(arText("arAmount"), body);
    column->addWidget(amountLabel);
    auto* amountRow = new QHBoxLayout;
    auto* prefix = commission_ui::text(QStringLiteral("Rp"), 22, 700, AppColors::textSecondary, body);
    m_amount = new QLineEdit(body);
    m_amount->setObjectName(QStringLiteral("amountField"));
    m_amount->setPlaceholderText(QStringLiteral("0"));
    // This is only a hint to on-screen keyboards and does not restrict what is typed, so _submit
    // still checks the text.
    m_amount->setInputMethodHints(Qt::ImhDigitsOnly);
    m_amount->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 700; padding: 6px 10px;"));
    amountLabel->setBuddy(m_amount);
    m_amount->setAccessibleName(arText("arAmount"));
    amountRow->addWidget(prefix);
    amountRow->addWidget(m_amount, 1);
    column->addLayout(amountRow);
    m_amountError = commission_ui::text(QString(), 12, 400, AppColors::error, body);
    m_amountError->setObjectName(QStringLiteral("amountError"));
    m_amountError->hide();
    column->addWidget(m_amountError);
    // The callback shares the error label with _submit: a reason shows it, an empty string hides
    // it.
    AmountInputFormatter::withoutSymbol().attach(m_amount, [this](const QString& why) {
        m_amountError->setText(why);
        m_amountError->setVisible(!why.isEmpty());
    });
    // Enter still works while the button is disabled, so it is the m_submitting test in _submit
    // that stops a second request here. The returned task can be dropped because a QCoro task
    // starts at once and runs on without its handle.
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { _submit(); });

    // Reason.
    QLabel* reasonLabel = arHeading(arText("arReason"), body);
    column->addWidget(reasonLabel);
    m_reason = new QPlainTextEdit(body);
    m_reason->setObjectName(QStringLiteral("reasonField"));
    m_reason->setPlaceholderText(arText("arReasonHint"));
    m_reason->setAccessibleName(arText("arReason"));
    // Tab moves on to the next control instead of putting a tab character into the reason.
    m_reason->setTabChangesFocus(true);
    // Room for four lines in the current font plus 24 pixels for the surroundings of the text.
    m_reason->setFixedHeight(m_reason->fontMetrics().lineSpacing() * 4 + 24);
    reasonLabel->setBuddy(m_reason);
    column->addWidget(m_reason);

    column->addWidget(arInfoBox(AppIcon::Shield, kArBlue, arText("arLimitTitle"), arText("arLimitText"), body,
                                QStringLiteral("limitBox")));
    column->addWidget(arInfoBox(AppIcon::Info, kArAmber, QString(), arText("arDeductNote"), body,
                                QStringLiteral("deductBox")));

    m_submit = new QPushButton(appIcon(AppIcon::Forward, Qt::white, 18), arText("arSend"), body);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setMinimumHeight(48);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_submit);
    column->addStretch();

    scroll->setWidget(body);
    outer->addWidget(scroll);
}

// Asks isHidden and not isVisible, because isVisible is also false while the page itself is not on
// screen, and a set error would then be reported as none.
QString AdvanceRequestScreen::amountError() const
{
    return m_amountError->isHidden() ? QString() : m_amountError->text();
}

void AdvanceRequestScreen::_onQuickAmountSelected(qint64 amount)
{
    m_amount->setText(_formatCurrency(amount));
    m_amount->setCursorPosition(int(m_amount->text().size()));
}

// Flag and button change together: the flag guards _submit, the button shows the state. _submit
// calls this with true before its wait and with false after it.
void AdvanceRequestScreen::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    m_submit->setEnabled(!submitting);
    m_submit->setText(arText(submitting ? "arSending" : "arSend"));
    m_submit->setIcon(submitting ? QIcon() : appIcon(AppIcon::Forward, Qt::white, 18));
}

void AdvanceRequestScreen::showError(const QString& text)
{
    // Without a messenger for this page the message is dropped silently.
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(text, SnackBarKind::Error);
}

// Checks run from cheap to costly and each failure ends the call before anything is sent. Problems
// with the typed text appear under the field and move the focus there; a zero amount, the limit
// and a failed request appear in the snack bar.
QCoro::Task<> AdvanceRequestScreen::_submit()
{
    if (m_submitting)
        co_return;
    // The form checks only when sent.
    if (m_amount->text().isEmpty()) {
        m_amountError->setText(arText("arEnterAmount"));
        m_amountError->show();
        m_amount->setFocus();
        co_return;
    }
    if (const QString why = AmountInputFormatter::refusal(m_amount->text()); !why.isEmpty()) {
        m_amountError->setText(why);
        m_amountError->show();
        m_amount->setFocus();
        co_return;
    }
    m_amountError->hide();
    // An unreadable amount becomes 0 and is turned down by the next test, which is written as a
    // negation so that NaN fails it too.
    const double amount = AmountInputFormatter::read(m_amount->text()).value_or(0);
    if (!(amount > 0)) {
        showError(arText("arInvalidAmount"));
        co_return;
    }
    const std::optional<User> user = m_container.read(currentUserProvider);
    // A missing user or missing employee detail counts as salary 0, and the limit test below then
    // does not apply.
    const double baseSalary = user && user->employeeDetail() ? user->employeeDetail()->baseSalary() : 0;
    // Whole rupiah, rounded down: half of an odd salary (4.000.001) would otherwise be shown
    // rounded up (Rp 2.000.001) while that very amount is refused.
    const double limit = std::floor(baseSalary / 2);
    // The limit itself is allowed: a salary of 5,000,000 gives 2,500,000, which passes, while
    // 2,500,001 is refused.
    if (baseSalary > 0 && amount > limit) {
        showError(arText("arOverLimit") + CurrencyFormatter::format(limit));
        co_return;
    }

    // Both guards are taken before the wait. The QPointer turns null if the page is destroyed, and
    // the shared flag can be read without touching m_container, which is only a reference.
    QPointer<AdvanceRequestScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    setSubmitting(true);
    const QString reason = m_reason->toPlainText();
    // A repeat of the same request after an unknown outcome goes under the same key.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("amount"), amount}, {QStringLiteral("reason"), reason}})};
    // The local shared pointer keeps the repository alive until the request has finished.
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    auto task = repository->requestAdvance(amount, reason, write);
    const VoidResult result = co_await std::move(task);
    // The order matters: self is tested before it is handed to isPageStillShown, and no member is
    // touched until all three tests have passed.
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    // Comes before the result is looked at, so the button works again after a failure as well.
    setSubmitting(false);
    if (!result) {
        showError(result.error());
        co_return;
    }
    // Sent: a later press on the form kept open is a new request, not a repeat of this one.
    m_key = RepeatKey();
    // Not awaited: _submit ends here while the dialog is still open.
    _showSuccessDialog();
}

QCoro::Task<> AdvanceRequestScreen::_showSuccessDialog()
{
    QPointer<AdvanceRequestScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("advanceSuccessDialog"));
    dialog->setWindowTitle(arText("arSuccessTitle"));
    dialog->setAccessibleName(arText("arSuccessTitle"));
    dialog->setMinimumWidth(380);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(appIconBadge(AppIcon::CheckCircle, QColor::fromRgba(kArGreen), 72));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* title = commission_ui::text(arText("arSuccessTitle"), 19, 700, AppColors::textPrimary, dialog);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* text = commission_ui::text(arText("arSuccessText"), 14, 400, AppColors::textSecondary, dialog);
    text->setObjectName(QStringLiteral("successText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    dialog->setAccessibleDescription(text->text());
    column->addWidget(text);
    auto* done = new QPushButton(arText("arDone"), dialog);
    done->setObjectName(QStringLiteral("doneButton"));
    // Enter in the dialog counts as pressing Done.
    done->setDefault(true);
    column->addWidget(done);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    const int code = co_await showDialog(dialog);
    // Only "Done" leaves the form; Escape keeps it (the dialog cannot be dismissed beside it).
    if (!self || code != QDialog::Accepted)
        co_return;
    // Pops only while this page is on top; otherwise pop would remove whatever page had been
    // opened over it.
    if (auto* nav = navigatorHolding(self); nav && nav->top() == self)
        nav->pop();
}
