/*
 * Holds two payment dialogs and the amount rules behind the second. ModernOTPDialog collects six
 * digits, passes them to its verify callback, and closes when they are accepted or empties the
 * boxes for another try; a countdown decides when the resend button shows. PayoutDialog checks the
 * typed amount with payout_rules, sends it to the store repository with a key tied to that amount,
 * and then closes, shows the error, or reads the balance and payout list again when the outcome is
 * unknown. Both wait in coroutines, so after a wait they check that the dialog still exists before
 * touching its widgets.
 */
#include "features/payment/presentation/payout_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/payment/providers/xendit_balance_provider.h"
#include "features/store/data/store_repository.h"

namespace {

// QRgb is laid out as alpha, red, green, blue; the leading FF makes the colour opaque.
constexpr QRgb kPdAccent = 0xFF2563EB;
constexpr QRgb kPdGreen = 0xFF16A34A;

QLabel* pdBoldLabel(const QString& text, int px, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(px));
    return label;
}

QFrame* pdThinDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::border)));
    return line;
}

} // namespace

// ---- payout_rules

namespace payout_rules {

// Text the formatter cannot read counts as 0, so a caller gets a number for an empty field too;
// amountError() is what turns such input away.
double typedAmount(const QString& typed)
{
    return AmountInputFormatter::read(typed).value_or(0);
}

// Returns the message of the first rule that fails, or an empty string when the amount may be
// sent. The order matters: an empty field is reported as missing before the later tests could call
// it invalid. An amount equal to the balance passes the last test.
QString amountError(const QString& typed, double balance)
{
    if (typed.trimmed().isEmpty())
        return QStringLiteral("Jumlah wajib diisi");
    if (const QString why = AmountInputFormatter::refusal(typed); !why.isEmpty())
        return why;
    const double amount = typedAmount(typed);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative amounts.
    if (!(amount > 0))
        return QStringLiteral("Jumlah tidak valid");
    // The figure in this text is written out, so a change of kMinimumPayout needs a change here as
    // well.
    if (amount < kMinimumPayout)
        return QStringLiteral("Minimal penarikan Rp 10.000");
    if (amount > balance)
        return QStringLiteral("Saldo tidak mencukupi");
    return {};
}

// Rounds halves away from zero and groups the digits without their sign, which is put back in
// front: -1500.5 becomes -1501, so "1501" is grouped and then gets its minus. For -0.4 the rounded
// value is not below zero, so no minus appears.
QString wholeRupiah(double amount)
{
    const double rounded = std::round(amount);
    const QString digits = QString::number(std::fabs(rounded), 'f', 0);
    return (rounded < 0 ? QStringLiteral("-") : QString()) + CurrencyFormatter::groupDigits(digits);
}

// Shows up to three decimals after a comma and drops trailing zeros. For 1234.5 the scaled value
// is 1234500, whole is 1234 and fraction is 500, which is cut to "5" and added after the comma.
QString decimalPattern(double amount)
{
    // Rounding to thousandths comes before the split so that a carry reaches the whole part:
    // 1.9996 becomes 2000 thousandths, giving 2 and no fraction.
    const double scaled = std::round(std::fabs(amount) * 1000.0);
    const double whole = std::floor(scaled / 1000.0);
    const qint64 fraction = qint64(scaled - whole * 1000.0);
    QString text = CurrencyFormatter::groupDigits(QString::number(whole, 'f', 0));
    if (fraction > 0) {
        // Padding to three digits keeps the zeros right after the comma: a fraction of 50 is "050"
        // and ends as "05", not "5". The loop below ends because a fraction above 0 has a digit
        // other than zero.
        QString decimals = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char(',') + decimals;
    }
    // The minus depends on the scaled value too, so -0.0001, which rounds to nothing, is shown as
    // 0 without a sign.
    return (amount < 0 && scaled > 0 ? QStringLiteral("-") : QString()) + text;
}

// The fee comes off the typed amount, and a result below zero is shown as 0, which covers an empty
// field and amounts smaller than the fee.
QString receivedText(const QString& typed)
{
    const double received = std::max(0.0, typedAmount(typed) - kPayoutFee);
    return decimalPattern(received);
}

} // namespace payout_rules

// ---- ModernOTPDialog

ModernOTPDialog::ModernOTPDialog(QString email, Verify onVerify, Resend onResend, QWidget* parent)
    : QDialog(parent), m_email(std::move(email)), m_onVerify(std::move(onVerify)), m_onResend(std::move(onResend))
{
    setObjectName(QStringLiteral("otpDialog"));
    setWindowTitle(QStringLiteral("Verifikasi Keamanan"));
    setAccessibleName(windowTitle());
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(12);
    auto* shield = new QLabel(this);
    shield->setPixmap(appIconPixmap(AppIcon::ShieldLock, QColor(kPdAccent), 48));
    shield->setAlignment(Qt::AlignCenter);
    column->addWidget(shield);
    auto* title = pdBoldLabel(QStringLiteral("Verifikasi Keamanan"), 20, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Masukkan kode 6-digit yang kami kirim ke\n") + m_email, this);
    line->setObjectName(QStringLiteral("otpAddress"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    column->addWidget(line);

    auto* boxes = new QHBoxLayout();
    boxes->setSpacing(8);
    boxes->addStretch(1);
    // One validator serves all six boxes and belongs to the dialog. Together with the maximum
    // length of 1 it limits a box to a single digit or nothing.
    auto* digit = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]")), this);
    for (int i = 0; i < 6; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("otpBox%1").arg(i));
        box->setAccessibleName(QStringLiteral("Digit %1").arg(i + 1));
        box->setMaxLength(1);
        box->setValidator(digit);
        box->setAlignment(Qt::AlignCenter);
        box->setInputMethodHints(Qt::ImhDigitsOnly);
        box->setFixedSize(46, 54);
        box->setStyleSheet(QStringLiteral("QLineEdit { font-size: 22px; font-weight: 700; border: 1px solid %1;"
                                          " border-radius: 10px; }"
                                          "QLineEdit:focus { border: 2px solid %2; }"
                                          "QLineEdit:disabled { color: %3; }")
                               .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(kPdAccent),
                                    AppTheme::colorName(AppColors::hint)));
        // textEdited fires for the user's own edits and not for clear(), so emptying the boxes
        // after a refused code does not run _onChanged() and move the focus about.
        connect(box, &QLineEdit::textEdited, this, [this, i](const QString& value) { _onChanged(value, i); });
        boxes->addWidget(box);
        _controllers.append(box);
    }
    boxes->addStretch(1);
    column->addLayout(boxes);

    auto* progress = new QProgressBar(this);
    // Equal limits turn the bar into a busy indicator, as the length of the check is not known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    progress->setAccessibleName(QStringLiteral("Memeriksa kode"));
    m_progress = progress;
    column->addWidget(progress, 0, Qt::AlignCenter);
    m_countdown = new QLabel(this);
    m_countdown->setObjectName(QStringLiteral("otpCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    m_countdown->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    column->addWidget(m_countdown);
    m_resend = new QPushButton(QStringLiteral("Kirim Ulang Kode"), this);
    m_resend->setObjectName(QStringLiteral("resendButton"));
    AppTheme::markTextButton(m_resend);
    connect(m_resend, &QPushButton::clicked, this, [this] { onResendClicked(); });
    column->addWidget(m_resend, 0, Qt::AlignCenter);
    m_cancel = new QPushButton(QStringLiteral("Batalkan Verifikasi"), this);
    m_cancel->setObjectName(QStringLiteral("cancelVerificationButton"));
    AppTheme::markTextButton(m_cancel);
    // Push buttons in a QDialog are auto-default, so Enter in a digit box could press one of them.
    // Switching this off for both buttons keeps Enter from sending a new code or cancelling.
    m_cancel->setAutoDefault(false);
    m_resend->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(m_cancel, 0, Qt::AlignCenter);

    // Must come after the widgets above are made: _startTimer() calls refresh(), which uses the
    // progress bar, both buttons, the countdown label and the boxes.
    _startTimer();
    _controllers.first()->setFocus();
}

// A waiting coroutine holds its own copy of the m_alive pointer, so it can read the flag after the
// dialog is gone. Setting it to false tells that coroutine to leave the members alone.
ModernOTPDialog::~ModernOTPDialog()
{
    *m_alive = false;
    if (_timer)
        _timer->cancel();
}

// accept(), reject() and closing the window end up here, so the countdown stops even if the dialog
// object lives on after it closes.
void ModernOTPDialog::done(int result)
{
    if (_timer)
        _timer->cancel();
    QDialog::done(result);
}

QString ModernOTPDialog::countdownText() const
{
    return _secondsLeft >= 1 ? QStringLiteral("Kirim ulang dalam %1s").arg(_secondsLeft) : QString();
}

// Derives what is shown from _isVerifying and _secondsLeft, so call it after changing either.
// During a check only the progress bar remains and the boxes are locked; otherwise the countdown
// shows from 1 second up and the resend button below that, so the two are not seen together.
void ModernOTPDialog::refresh()
{
    m_progress->setVisible(_isVerifying);
    m_countdown->setVisible(!_isVerifying && _secondsLeft >= 1);
    m_countdown->setText(countdownText());
    m_resend->setVisible(!_isVerifying && _secondsLeft < 1);
    m_cancel->setVisible(!_isVerifying);
    for (QLineEdit* box : _controllers)
        box->setEnabled(!_isVerifying);
}

void ModernOTPDialog::_startTimer()
{
    _secondsLeft = kCountdownSeconds;
    refresh();
    // The former timer has to go before a new one starts, or both would lower _secondsLeft and the
    // countdown would run at double speed.
    if (_timer)
        _timer->cancel();
    _timer = appClock().periodic(1000, this, [this] {
        // The tick that lowers 1 to 0 also makes refresh() show the resend button; the tick after
        // it finds 0 and cancels the timer.
        if (_secondsLeft < 1) {
            if (_timer)
                _timer->cancel();
            return;
        }
        --_secondsLeft;
        refresh();
    });
}

// Moves the focus on after a digit and back after a deletion, staying put at either end of the
// row. The check starts as soon as no box is empty, whichever box was filled last, so correcting a
// digit in the middle also starts it.
void ModernOTPDialog::_onChanged(const QString& value, int index)
{
    if (value.isEmpty() && index > 0)
        _controllers.at(index - 1)->setFocus();
    else if (!value.isEmpty() && index < 5)
        _controllers.at(index + 1)->setFocus();
    for (QLineEdit* box : _controllers)
        if (box->text().isEmpty())
            return;
    if (!_isVerifying)
        _verify();
}

// Runs one check of the six digits joined from left to right. _isVerifying is set before the first
// wait, which locks the boxes and keeps _onChanged() from starting a second check.
QCoro::Task<> ModernOTPDialog::_verify()
{
    _isVerifying = true;
    refresh();
    QString code;
    for (QLineEdit* box : _controllers)
        code += box->text();
    const std::shared_ptr<bool> alive = m_alive;
    // Stays false when there is no verify callback, so the code then counts as refused.
    bool accepted = false;
    if (m_onVerify) {
        auto task = m_onVerify(code);
        accepted = co_await std::move(task);
    }
    // The flag is tested first because isVisible() may be called only on a living dialog. A dialog
    // closed during the check ignores the answer.
    if (!*alive || !isVisible())
        co_return;
    if (accepted) {
        accept();
        co_return;
    }
    _isVerifying = false;
    for (QLineEdit* box : _controllers)
        box->clear();
    refresh();
    // The focus is set after refresh(), since a box that is still disabled cannot take it.
    _controllers.first()->setFocus();
}

// The countdown starts over once the resend callback has finished, or at once when there is none.
// The flag is copied before the wait because the dialog may be destroyed in the meantime.
QCoro::Task<> ModernOTPDialog::onResendClicked()
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_onResend) {
        auto task = m_onResend();
        co_await std::move(task);
    }
    if (*alive)
        _startTimer();
}

// ---- PayoutDialog

PayoutDialog::PayoutDialog(ProviderContainer& container, double balance, QWidget* parent)
    : QDialog(parent), m_container(container), m_balance(balance)
{
    setObjectName(QStringLiteral("payoutDialog"));
    setWindowTitle(QStringLiteral("Penarikan Saldo"));
    setAccessibleName(windowTitle());
    setMinimumWidth(440);
    // The owner role and the payout account are read once, at opening. Without a user the dialog
    // still builds, but m_isOwner is false and the account parts stay unset, so nothing can be
    // sent.
    const auto& user = m_container.read(currentUserProvider);
    m_isOwner = user && user->isOwner();
    if (user && user->store()) {
        _bankCode = user->store()->xenditPayoutBankCode();
        _accountNumber = user->store()->xenditPayoutAccountNumber();
        _accountName = user->store()->xenditPayoutAccountName();
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("payoutHeader"));
    band->setStyleSheet(QStringLiteral("#payoutHeader { background: %1; } QLabel { color: white; background: transparent; }")
                            .arg(AppTheme::colorName(kPdAccent)));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(20, 16, 12, 16);
    auto* wallet = new QLabel(band);
    wallet->setPixmap(appIconPixmap(AppIcon::Wallet, Qt::white, 32));
    bandRow->addWidget(wallet);
    auto* bandText = new QVBoxLayout();
    bandText->addWidget(pdBoldLabel(QStringLiteral("Penarikan Saldo"), 18, band));
    bandText->addWidget(new QLabel(QStringLiteral("Tarik dana ke rekening terdaftar"), band));
    bandRow->addLayout(bandText, 1);
    auto* close = new QToolButton(band);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(appIcon(AppIcon::Close, Qt::white, 20));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Tutup"));
    close->setAccessibleName(QStringLiteral("Tutup"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    bandRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(band);

    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(20, 0, 20, 0);
    inner->setSpacing(10);
    auto* info = new QFrame(this);
    info->setObjectName(QStringLiteral("payoutAccount"));
    info->setStyleSheet(QStringLiteral("#payoutAccount { background: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(AppTheme::colorName(AppColors::scaffoldBackground), AppTheme::colorName(AppColors::border)));
    auto* infoColumn = new QVBoxLayout(info);
    // Adds one label and value line to the account box, with a divider below it except after the
    // last. A missing or empty value is shown as "-".
    const auto infoRow = [&](const QString& label, const std::optional<QString>& value, const char* name, bool last) {
        auto* row = new QHBoxLayout();
        auto* l = new QLabel(label, info);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        auto* v = new QLabel(value && !value->isEmpty() ? *value : QStringLiteral("-"), info);
        v->setObjectName(QLatin1String(name));
        v->setStyleSheet(QStringLiteral("font-weight: 600;"));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(l);
        row->addStretch(1);
        row->addWidget(v);
        infoColumn->addLayout(row);
        if (!last)
            infoColumn->addWidget(pdThinDivider(info));
    };
    // Only this copy gets spaces for underscores, for reading. _bankCode itself stays as stored,
    // because _submit() sends it to the repository.
    std::optional<QString> bankShown = _bankCode;
    if (bankShown)
        bankShown->replace(QLatin1Char('_'), QLatin1Char(' '));
    infoRow(QStringLiteral("Bank Tujuan"), bankShown, "bankValue", false);
    infoRow(QStringLiteral("No. Rekening"), _accountNumber, "accountNumberValue", false);
    infoRow(QStringLiteral("Nama Pemilik"), _accountName, "accountNameValue", true);
    inner->addWidget(info);

    auto* available = new QLabel(QStringLiteral("Saldo Tersedia: Rp ") + payout_rules::decimalPattern(m_balance), this);
    m_available = available;
    available->setObjectName(QStringLiteral("availableBalance"));
    inner->addWidget(available);

    auto* amountRow = new QHBoxLayout();
    auto* amountLabel = new QLabel(QStringLiteral("Nominal Penarikan"), this);
    amountLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
    m_all = new QPushButton(QStringLiteral("Tarik Semua"), this);
    m_all->setObjectName(QStringLiteral("withdrawAllButton"));
    m_all->setAutoDefault(false);
    m_all->setFlat(true);
    m_all->setCursor(Qt::PointingHandCursor);
    m_all->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none; background: transparent; }")
                             .arg(AppTheme::colorName(kPdAccent)));
    amountRow->addWidget(amountLabel);
    amountRow->addStretch(1);
    amountRow->addWidget(m_all);
    inner->addLayout(amountRow);

    _amountController = new QLineEdit(this);
    _amountController->setObjectName(QStringLiteral("amountField"));
    _amountController->setPlaceholderText(QStringLiteral("0"));
    _amountController->setAlignment(Qt::AlignCenter);
    amountLabel->setBuddy(_amountController);
    auto* prefix = new QLabel(QStringLiteral("Rp "), this);
    prefix->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(AppTheme::colorName(kPdAccent)));
    auto* fieldRow = new QHBoxLayout();
    fieldRow->addWidget(prefix);
    fieldRow->addWidget(_amountController, 1);
    inner->addLayout(fieldRow);
    AmountInputFormatter::withoutSymbol().attach(_amountController, [this](const QString& why) { showAmountMessage(why); });
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("amountMessage"));
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_message->setWordWrap(true);
    m_message->hide();
    inner->addWidget(m_message);
    // Called with no message to give the amount field its normal style. It needs both the field
    // and m_message, so it cannot move above them.
    showAmountMessage(QString());

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalLine"));
    inner->addWidget(m_total);

    auto* feeBox = new QFrame(this);
    feeBox->setObjectName(QStringLiteral("feeBox"));
    feeBox->setStyleSheet(QStringLiteral("#feeBox { background: #EFF6FF; border-radius: 10px; }"));
    auto* feeColumn = new QVBoxLayout(feeBox);
    auto* feeRow = new QHBoxLayout();
    feeRow->addWidget(new QLabel(QStringLiteral("Admin Fee"), feeBox));
    feeRow->addStretch(1);
    // The fee is written out here while receivedText() subtracts kPayoutFee, so the two must be
    // changed together.
    feeRow->addWidget(new QLabel(QStringLiteral("Rp 2.900"), feeBox));
    feeColumn->addLayout(feeRow);
    feeColumn->addWidget(pdThinDivider(feeBox));
    auto* receiveRow = new QHBoxLayout();
    receiveRow->addWidget(pdBoldLabel(QStringLiteral("Akan Diterima"), 14, feeBox));
    receiveRow->addStretch(1);
    m_received = pdBoldLabel(QString(), 14, feeBox);
    m_received->setObjectName(QStringLiteral("receivedValue"));
    receiveRow->addWidget(m_received);
    feeColumn->addLayout(receiveRow);
    inner->addWidget(feeBox);

    if (!m_isOwner) {
        auto* ownerOnly = new QLabel(QStringLiteral("Hanya pemilik toko yang dapat menarik saldo."), this);
        ownerOnly->setObjectName(QStringLiteral("ownerOnlyNote"));
        ownerOnly->setWordWrap(true);
        ownerOnly->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
        inner->addWidget(ownerOnly);
    }

    m_confirm = new QPushButton(QStringLiteral("Konfirmasi Penarikan"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_confirm->setDefault(true);
    m_confirm->setEnabled(m_isOwner);
    inner->addWidget(m_confirm);
    auto* cancel = new QPushButton(QStringLiteral("Batal"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    AppTheme::markTextButton(cancel);
    inner->addWidget(cancel);
    column->addLayout(inner);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { _submit(); });
    connect(m_all, &QPushButton::clicked, this, [this] {
        // Rounds down so that the filled-in amount does not exceed the balance: 12345.67 gives
        // 12345. A negative balance gives 0, which amountError() refuses.
        _amountController->setText(CurrencyFormatter::groupDigits(QString::number(std::floor(std::max(0.0, m_balance)), 'f', 0)));
        _amountController->setCursorPosition(int(_amountController->text().size()));
    });
    // textChanged also fires for setText(), so the withdraw-all button updates the total and the
    // received amount just as typing does.
    connect(_amountController, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
    _amountController->setFocus();
}

// isHidden() tells whether the label itself was hidden, so the message can be read even while the
// dialog is not on screen; isVisible() would be false then.
QString PayoutDialog::amountMessage() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

QString PayoutDialog::receivedLine() const
{
    return m_received->text();
}

QString PayoutDialog::totalLine() const
{
    return m_total->text();
}

// Recomputes the two amount lines and the confirm button from the field and the flags. It has to
// run after each change of _isSubmitting or m_rechecking, or the button keeps its old state. The
// total repeats the text as typed, with "0" for an empty field.
void PayoutDialog::refresh()
{
    const QString typed = _amountController->text();
    m_total->setText(QStringLiteral("Total Potong Saldo: Rp ") + (typed.isEmpty() ? QStringLiteral("0") : typed));
    m_received->setText(QStringLiteral("Rp ") + payout_rules::receivedText(typed));
    m_confirm->setEnabled(m_isOwner && !_isSubmitting && !m_rechecking);
    m_confirm->setText(_isSubmitting ? QStringLiteral("Memproses...") : QStringLiteral("Konfirmasi Penarikan"));
}

// An empty message hides the label and removes the red border. The whole style is written each
// time because setStyleSheet() replaces the former one, so the font and colour would be lost if
// only the border were given.
void PayoutDialog::showAmountMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    const QString digits = QStringLiteral("QLineEdit { font-size: 22px; font-weight: 700; color: %1; %2 }")
                               .arg(AppTheme::colorName(kPdAccent),
                                    message.isEmpty() ? QString()
                                                      : QStringLiteral("border: 2px solid %1;").arg(AppTheme::colorName(AppColors::error)));
    _amountController->setStyleSheet(digits);
}

QCoro::Task<> PayoutDialog::recheckAfterUnknownOutcome()
{
    // Nothing more is sent until the balance and the payout list have been read again.
    m_rechecking = true;
    refresh();
    // Two things can go during the waits: the dialog, watched by the guarded pointer, and the
    // container, watched by its flag. Both are checked after each wait, before a member or the
    // container is used.
    QPointer<PayoutDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    auto repository = m_container.read(storeRepositoryProvider);
    auto balanceTask = repository->getXenditBalance();
    const Result<double> balance = co_await std::move(balanceTask);
    if (!self || !*alive)
        co_return;
    auto listTask = repository->getXenditTransactions(std::nullopt);
    const Result<QList<QJsonObject>> list = co_await std::move(listTask);
    if (!self || !*alive)
        co_return;
    // Drops the provider's cached balance so that its readers do not keep the figure from before
    // the payout.
    m_container.invalidate(xenditBalanceProvider);
    // A failed read leaves m_balance and its label as they were; a good one becomes the limit for
    // the next amountError() check.
    if (balance) {
        m_balance = *balance;
        m_available->setText(QStringLiteral("Saldo Tersedia: Rp ") + payout_rules::decimalPattern(m_balance));
    }
    m_rechecking = false;
    refresh();
    if (!balance || !list) {
        // Still unknown: a later try keeps the same key, so a payout that went through is not repeated.
        showAmountMessage(balance ? list.error() : balance.error());
    }
    // Emitted whether the two reads worked or failed, once the confirm button's state is up to
    // date.
    emit rechecked();
}

// Sends one payout. The opening test repeats what the disabled button already enforces, so a
// direct call cannot start a second request, send during a recheck or act for someone who is not
// the owner.
QCoro::Task<> PayoutDialog::_submit()
{
    if (_isSubmitting || m_rechecking || !m_isOwner)
        co_return;
    const QString error = payout_rules::amountError(_amountController->text(), m_balance);
    // Called even without an error, as this clears the message left by an earlier try.
    showAmountMessage(error);
    if (!error.isEmpty())
        co_return;
    // Nothing goes out without the whole stored account.
    if (!_bankCode || _bankCode->isEmpty() || !_accountNumber || _accountNumber->isEmpty() || !_accountName
        || _accountName->isEmpty()) {
        showAmountMessage(QStringLiteral("Rekening payout belum lengkap. Atur rekening terlebih dahulu."));
        co_return;
    }
    _isSubmitting = true;
    refresh();
    const double amount = payout_rules::typedAmount(_amountController->text());
    // One key per payout: a repeat of the same amount after an unknown outcome sends the same key.
    const QString key = m_key.forContent(QString::number(amount, 'f', 2).toLatin1());
    QPointer<PayoutDialog> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    auto repository = m_container.read(storeRepositoryProvider);
    auto task = repository->createPayout(*_accountName, *_accountNumber, *_bankCode, amount, key);
    const Result<QJsonObject> result = co_await std::move(task);
    // The pointer comes first, since isVisible() needs a living dialog. If the dialog was closed
    // or destroyed, or the container has gone, the answer is not shown.
    if (!self || !*alive || !isVisible())
        co_return;
    _isSubmitting = false;
    refresh();
    // This error means the payout may or may not have gone through, so it is kept apart from plain
    // failures: the dialog stays open and the balance and payout list are read again.
    if (!result && result.error() == QLatin1String(StoreRepository::kPayoutOutcomeUnknown)) {
        if (auto* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        // The recheck runs at once up to its first wait and sets m_rechecking there, which
        // disables the confirm button that refresh() has just enabled.
        auto rechecking = recheckAfterUnknownOutcome();
        co_await std::move(rechecking);
        co_return;
    }
    if (result) {
        accept();
        SnackBarOptions options;
        options.text = QStringLiteral("Permintaan penarikan dana berhasil diproses");
        options.kind = SnackBarKind::Success;
        options.durationMs = 4000;
        if (auto* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
            messenger->showSnackBar(options);
        co_return;
    }
    // A plain failure leaves the dialog open with the typed amount in place, so the user can
    // change it or try again.
    if (auto* messenger = ScaffoldMessenger::of(parentWidget() ? parentWidget() : this))
        messenger->showSnackBar(result.error(), SnackBarKind::Error);
}
