/*
 * Builds the whole set-up window in the constructor: a scrolling part with the QR code, the key as
 * text and the code field, and below it a row of buttons. The dialog itself checks and sends
 * nothing. Either button just closes it with a result, and the caller then reads the typed text
 * through code(), which needs the dialog to be still alive.
 */
#include "features/profile/presentation/two_factor_setup_dialog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/profile/presentation/qr_code_view.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable twoFactorTexts({
    {"security_setup_title", "Setup Two-Factor Auth", "Siapkan Otentikasi Dua Faktor"},
    {"security_setup_scan", "Scan QR or enter secret manually.", "Pindai QR atau masukkan kode rahasia secara manual."},
    {"security_setup_code", "Verification Code", "Kode Verifikasi"},
    {"security_setup_cancel", "Cancel", "Batal"},
    {"security_setup_verify", "Verify & Enable", "Verifikasi & Aktifkan"},
    {"security_setup_secret", "Secret key", "Kode rahasia"},
});

QString twoFactorText(const char* key)
{
    // The language is the one current at the time of the call, so an open dialog keeps the texts
    // it was built with.
    return AppLocalizations::current().text(key);
}

} // namespace

TwoFactorSetupDialog::TwoFactorSetupDialog(const QString& secret, const QString& url, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("twoFactorSetupDialog"));
    setWindowTitle(twoFactorText("security_setup_title"));
    setFixedWidth(400);

    auto* outer = new QVBoxLayout(this);
    // No margin here, so the scroll area reaches the window's edges; the content and the button
    // row each bring the same 24 pixels at the sides and stay aligned.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(14);

    auto* title = new QLabel(twoFactorText("security_setup_title"), content);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    title->setWordWrap(true);
    layout->addWidget(title);

    // The code sits on a white padded square so that dark themes never break scanning.
    auto* qrFrame = new QFrame(content);
    qrFrame->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid %1; border-radius: 8px; }")
                               .arg(QColor::fromRgba(AppColors::border).name()));
    auto* qrLayout = new QHBoxLayout(qrFrame);
    qrLayout->setContentsMargins(12, 12, 12, 12);
    m_qr = new QrCodeView(url, 200, qrFrame);
    qrLayout->addWidget(m_qr);
    auto* qrRow = new QHBoxLayout;
    qrRow->addStretch();
    qrRow->addWidget(qrFrame);
    qrRow->addStretch();
    layout->addLayout(qrRow);

    auto* secretLabel = new QLabel(secret, content);
    secretLabel->setObjectName(QStringLiteral("twoFactorSecret"));
    // Shown character for character: the label must not take anything in the key for markup.
    secretLabel->setTextFormat(Qt::PlainText);
    secretLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    secretLabel->setAlignment(Qt::AlignCenter);
    secretLabel->setWordWrap(true);
    secretLabel->setAccessibleName(twoFactorText("security_setup_secret"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    mono.setPixelSize(16);
    secretLabel->setFont(mono);
    layout->addWidget(secretLabel);

    auto* hint = new QLabel(twoFactorText("security_setup_scan"), content);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::textSecondary).name()));
    layout->addWidget(hint);

    auto* codeLabel = new QLabel(twoFactorText("security_setup_code"), content);
    m_code = new QLineEdit(content);
    m_code->setObjectName(QStringLiteral("twoFactorCodeInput"));
    // Longer input is cut, so pasting 1234567 leaves 123456. Shorter input is still accepted.
    m_code->setMaxLength(6);
    // Only a hint to on-screen keyboards. It filters nothing, so code() can also hold letters.
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setAccessibleName(twoFactorText("security_setup_code"));
    codeLabel->setBuddy(m_code);
    layout->addWidget(codeLabel);
    layout->addWidget(m_code);
    layout->addStretch();
    // The content gets its layout before it is handed over, because QScrollArea does not show a
    // widget whose layout is added later.
    scroll->setWidget(content);
    // The scroll area takes all spare height, and the buttons stay outside it, so they remain in
    // view when the content has to scroll.
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 20);
    auto* cancel = new QPushButton(twoFactorText("security_setup_cancel"), this);
    cancel->setObjectName(QStringLiteral("twoFactorCancelButton"));
    AppTheme::markSecondaryButton(cancel);
    // Buttons in a dialog are auto-default, so Cancel would take over as the default button on
    // gaining focus; this leaves that role with the verify button.
    cancel->setAutoDefault(false);
    // "&" would be read as a keyboard mnemonic.
    auto* verify = new QPushButton(twoFactorText("security_setup_verify").replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    // Set apart from the text, whose doubled "&&" is meant for drawing only; the name keeps the
    // single "&".
    verify->setAccessibleName(twoFactorText("security_setup_verify"));
    verify->setObjectName(QStringLiteral("twoFactorVerifyButton"));
    verify->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(verify);
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(verify, &QPushButton::clicked, this, &QDialog::accept);

    // The width is already fixed, so this only chooses the starting height.
    resize(400, 560);
    // Tab goes from the code to verify and then to cancel, although cancel comes first in the row.
    setTabOrder(m_code, verify);
    setTabOrder(verify, cancel);
    // The window gives this input the focus when it opens.
    m_code->setFocus(Qt::OtherFocusReason);
}

QString TwoFactorSetupDialog::code() const
{
    return m_code->text();
}
