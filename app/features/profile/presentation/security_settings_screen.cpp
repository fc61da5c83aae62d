/*
 * Builds the account security page: a password form, a two-factor card, a danger zone and a button
 * that opens the security log. Button clicks start coroutines that send a request, wait for the
 * answer and then update the widgets and show a snack bar. The screen can be destroyed while a
 * request runs, so the coroutines hold a QPointer to it and touch members after a wait only once
 * that pointer has been checked. Two busy flags, one for the password and one for two-factor, keep
 * requests from overlapping. When an answer is lost, the server's state is treated as unknown
 * rather than unchanged.
 */
#include "features/profile/presentation/security_settings_screen.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/repeat_key.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/profile/presentation/spinner_button.h"
#include "core/widgets/app_icons.h"
#include "features/profile/presentation/security_logs_screen.h"
#include "features/profile/presentation/two_factor_setup_dialog.h"
#include "l10n/app_localizations.h"
#include "core/network/http_error_text.h"

namespace {

// Each row holds a key, the English text and the Indonesian text. securityText() does not name
// this table but asks AppLocalizations for the key, so a key used below needs its row here. Note
// that security_2fa_disable_failed already ends in a colon and a space, while for the other
// failure texts the calling code appends them.
const L10nTable securityTexts({
    {"security_title", "Security Settings", "Pengaturan Keamanan"},
    {"security_change_password", "Change Password", "Ubah Password"},
    {"security_current_password", "Current Password", "Password Saat Ini"},
    {"security_new_password", "New Password", "Password Baru"},
    {"security_confirm_password", "Confirm New Password", "Konfirmasi Password Baru"},
    {"security_update_password", "Update Password", "Perbarui Password"},
    {"security_password_mismatch", "Passwords do not match", "Password tidak cocok"},
    {"security_password_updated", "Password updated successfully", "Password berhasil diperbarui"},
    {"security_password_failed", "Failed to update password", "Gagal memperbarui password"},
    {"security_password_maybe_changed", "The change may have been saved: try the new password.",
     "Perubahan mungkin sudah tersimpan: coba password baru."},
    {"security_2fa_title", "Two-Factor Authentication", "Otentikasi Dua Faktor (2FA)"},
    {"security_2fa_active", "2FA is Active", "2FA Aktif"},
    {"security_2fa_protected", "Your account is currently protected.", "Akun Anda saat ini terlindungi."},
    {"security_2fa_disabled", "2FA is Disabled", "2FA Dinonaktifkan"},
    {"security_2fa_enable_hint", "Enable 2FA to boost account security.", "Aktifkan 2FA untuk meningkatkan keamanan akun."},
    {"security_2fa_disable_button", "Disable 2FA", "Nonaktifkan 2FA"},
    {"security_2fa_setup_button", "Setup Two-Factor Auth", "Siapkan Otentikasi Dua Faktor"},
    {"security_2fa_generate_failed", "Failed to generate 2FA", "Gagal menghasilkan 2FA"},
    {"security_2fa_enabled", "2FA Enabled Successfully", "2FA Berhasil Diaktifkan"},
    {"security_2fa_invalid_code", "Invalid Code", "Kode Tidak Valid"},
    {"security_2fa_disable_title", "Disable 2FA?", "Nonaktifkan 2FA?"},
    {"security_2fa_disable_line1", "This will lower your account security.", "Ini akan menurunkan keamanan akun Anda."},
    {"security_2fa_disable_line2", "Please verify your password to continue.", "Silakan verifikasi password Anda untuk melanjutkan."},
    {"security_password", "Password", "Password"},
    {"security_cancel", "Cancel", "Batal"},
    {"security_2fa_disabled_done", "Disabled", "Dinonaktifkan"},
    {"security_2fa_disable_failed", "Failed to disable 2FA: ", "Gagal menonaktifkan 2FA: "},
    {"security_danger_zone", "Danger Zone", "Zona Bahaya"},
    {"security_danger_text", "Once you delete your account, there is no going back. Please be certain.",
     "Setelah Anda menghapus akun, tindakan ini tidak dapat dibatalkan. Mohon pastikan kembali."},
    {"security_delete_account", "Delete Account", "Hapus Akun"},
    {"security_delete_title", "Delete Account?", "Hapus Akun?"},
    {"security_delete_text1", "This action is permanent and cannot be undone. All your personal settings will be lost.",
     "Tindakan ini permanen dan tidak dapat dibatalkan. Semua pengaturan pribadi Anda akan hilang."},
    {"security_delete_text2", "Are you sure you want to proceed?", "Apakah Anda yakin ingin melanjutkan?"},
    {"security_delete_forever", "Delete Forever", "Hapus Selamanya"},
    {"security_deleting", "Deleting account...", "Menghapus akun..."},
    {"security_deleted", "Account deleted successfully", "Akun berhasil dihapus"},
    {"security_logs", "Security Logs", "Log Keamanan"},
    {"security_incomplete_answer", "the answer lacks \"secret\" or \"url\"", "jawaban tidak memuat \"secret\" atau \"url\""},
});

// The language is the one current at the moment of the call, so a label keeps the text it was
// given until something sets it again.
QString securityText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// These values are ARGB with the alpha in the top byte: 0xFF10B981 is opaque with red 16, green
// 185, blue 129. They go through QColor::fromRgba, which reads that byte; a value written without
// the leading FF would come out fully transparent.
constexpr QRgb kSuccessGreen = 0xFF10B981;
constexpr QRgb kSecurityBlue = 0xFF3B82F6;
// Used both for the badge of the two-factor card and for the banner while two-factor sign-in is
// off, so changing it alters both.
constexpr QRgb kSecurityOrange = 0xFFF59E0B;
constexpr QRgb kDarkRed = 0xFF991B1B;


// Style sheet for a white button whose text and border share one colour; a disabled button falls
// back to the hint colour whatever colour was passed.
QString outlinedButtonStyle(QRgb color)
{
    // The two-argument form of arg() fills %1 and %2 in a single pass and replaces each place
    // where they occur, so %1 serves the text and the border alike.
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 8px;"
                          " padding: 10px 16px; font-weight: 600; }"
                          " QPushButton:disabled { color: %2; border-color: %2; }")
        .arg(AppTheme::colorName(color), AppTheme::colorName(AppColors::hint));
}

// A question with a red icon; `password` gets an obscured input under the text.
QDialog* buildWarningDialog(QWidget* parent, AppIcon icon, const QString& title, const QStringList& paragraphs,
                            const QString& confirmText, QLineEdit** password)
{
    // The dialog is a child of `parent` and is returned unshown; the caller shows it and reads the
    // result, Accepted from the confirm button and Rejected from cancel.
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("securityConfirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setMaximumWidth(400);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto* iconLabel = new QLabel(dialog);
    iconLabel->setPixmap(appIconBadge(icon, QColor::fromRgba(AppColors::error), 48));
    iconLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(iconLabel);
    auto* heading = new QLabel(title, dialog);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    layout->addWidget(heading);
    auto* body = new QLabel(paragraphs.join(QStringLiteral("\n\n")), dialog);
    body->setObjectName(QStringLiteral("securityConfirmText"));
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    // Plain text keeps the line breaks that join the paragraphs; read as rich text they would
    // collapse into spaces.
    body->setTextFormat(Qt::PlainText);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(body);
    dialog->setAccessibleDescription(body->text());

    // `password` is an output parameter that also selects the variant: null gives a plain
    // question, non-null adds the input and receives a pointer to it. The input belongs to the
    // dialog, so the pointer is valid only as long as the dialog exists.
    if (password) {
        auto* label = new QLabel(securityText("security_password"), dialog);
        auto* input = new QLineEdit(dialog);
        input->setObjectName(QStringLiteral("confirmPasswordInput"));
        input->setEchoMode(QLineEdit::Password);
        input->setAccessibleName(securityText("security_password"));
        label->setBuddy(input);
        layout->addWidget(label);
        layout->addWidget(input);
        input->setFocus(Qt::OtherFocusReason);
        *password = input;
    }

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(securityText("security_cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    auto* confirm = new QPushButton(confirmText, dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    AppTheme::markDangerButton(confirm);
    // Enter must never destroy anything by accident.
    confirm->setAutoDefault(false);
    // In a QDialog push buttons are auto-default unless told otherwise, hence the explicit call
    // above for the confirm button. Without a password field cancel is the default, so Enter backs
    // out of the question.
    cancel->setDefault(!password);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

// Shown while the account is being deleted; the user cannot close it.
class BlockingProgressDialog : public QDialog {
public:
    BlockingProgressDialog(QWidget* parent, const QString& text) : QDialog(parent)
    {
        setObjectName(QStringLiteral("blockingProgressDialog"));
        setWindowTitle(text);
        // The flag is only a request to the window system, so closeEvent() below refuses the close
        // as well.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 24, 32, 24);
        auto* bar = new QProgressBar(this);
        // An equal minimum and maximum of 0 makes Qt show a busy indicator without a percentage,
        // as the request reports no progress.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setAccessibleName(text);
        layout->addWidget(new QLabel(text, this));
        layout->addWidget(bar);
    }
    // The one way to end this dialog from code. The flag is set before accept(), so both overrides
    // below already let the dialog go.
    void finish()
    {
        m_finished = true;
        accept();
    }
    // Escape reaches a QDialog through reject(), so it is swallowed here until finish() has run.
    void reject() override
    {
        if (m_finished)
            QDialog::reject();
    }

protected:
    // Handles closing through the window itself, which does not have to go through the Escape key.
    // An ignored event leaves the window open.
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_finished)
            event->ignore();
    }

private:
    bool m_finished = false;
};

} // namespace

// Builds the widgets from top to bottom, then draws the two-factor state and starts the profile
// request. Those last two steps use the banner and its button, so they have to stay after the
// section that creates them.
SecuritySettingsScreen::SecuritySettingsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("SecuritySettingsScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the colour set on the next line would not appear.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SecuritySettingsScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(securityText("security_title"));

    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the viewport, so the cards stretch and the wrapped labels
    // reflow instead of the page keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("securityPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);

    // 1. Password.
    auto* passwordContent = new QWidget(page);
    auto* passwordLayout = new QVBoxLayout(passwordContent);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->setSpacing(8);
    // The field builder appends to the layout of passwordContent, so that layout has to exist by
    // now, and the order of these three calls is the order on screen.
    m_currentPassword = _buildModernTextField(securityText("security_current_password"), QStringLiteral("currentPasswordInput"),
                                              passwordContent);
    m_newPassword = _buildModernTextField(securityText("security_new_password"), QStringLiteral("newPasswordInput"),
                                          passwordContent);
    m_confirmPassword = _buildModernTextField(securityText("security_confirm_password"), QStringLiteral("confirmNewPasswordInput"),
                                              passwordContent);
    m_passwordButton = new SpinnerButton(securityText("security_update_password"), passwordContent);
    m_passwordButton->setObjectName(QStringLiteral("updatePasswordButton"));
    passwordLayout->addSpacing(4);
    passwordLayout->addWidget(m_passwordButton);
    connect(m_passwordButton, &QPushButton::clicked, this, [this] { _changePassword(); });
    // Enter in one of the three fields submits the form without going through the button, so the
    // button's own state cannot stop a second request on this path; the busy flag does.
    for (QLineEdit* input : {m_currentPassword, m_newPassword, m_confirmPassword})
        connect(input, &QLineEdit::returnPressed, this, [this] {
            if (!m_passwordBusy)
                _changePassword();
        });
    column->addWidget(_buildSectionCard(securityText("security_change_password"),
                                        appIconBadge(AppIcon::Lock, QColor::fromRgba(kSecurityBlue)), passwordContent));

    // 2. Two-factor sign-in.
    auto* twoFactorContent = new QWidget(page);
    auto* twoFactorLayout = new QVBoxLayout(twoFactorContent);
    twoFactorLayout->setContentsMargins(0, 0, 0, 0);
    twoFactorLayout->setSpacing(12);
    m_twoFactorBanner = new QFrame(twoFactorContent);
    m_twoFactorBanner->setObjectName(QStringLiteral("twoFactorBanner"));
    auto* bannerLayout = new QHBoxLayout(m_twoFactorBanner);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    bannerLayout->setSpacing(12);
    m_twoFactorIcon = new QLabel(m_twoFactorBanner);
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(2);
    m_twoFactorTitle = new QLabel(m_twoFactorBanner);
    m_twoFactorTitle->setObjectName(QStringLiteral("twoFactorStatus"));
    m_twoFactorText = new QLabel(m_twoFactorBanner);
    m_twoFactorText->setWordWrap(true);
    bannerTexts->addWidget(m_twoFactorTitle);
    bannerTexts->addWidget(m_twoFactorText);
    bannerLayout->addWidget(m_twoFactorIcon, 0, Qt::AlignTop);
    bannerLayout->addLayout(bannerTexts, 1);
    // Created without a label; updateTwoFactorView() supplies the text, icon and colour for the
    // current state.
    m_twoFactorButton = new SpinnerButton(QString(), twoFactorContent);
    m_twoFactorButton->setObjectName(QStringLiteral("twoFactorButton"));
    twoFactorLayout->addWidget(m_twoFactorBanner);
    twoFactorLayout->addWidget(m_twoFactorButton);
    // The direction is chosen at the moment of the click, so one connection serves both states and
    // need not be remade when m_twoFactorEnabled changes.
    connect(m_twoFactorButton, &QPushButton::clicked, this, [this] {
        if (m_twoFactorEnabled)
            _disable2FA();
        else
            _enable2FA();
    });
    column->addWidget(_buildSectionCard(securityText("security_2fa_title"),
                                        appIconBadge(AppIcon::Shield, QColor::fromRgba(kSecurityOrange)),
                                        twoFactorContent));

    // 3. Danger zone.
    auto* dangerContent = new QWidget(page);
    auto* dangerLayout = new QVBoxLayout(dangerContent);
    dangerLayout->setContentsMargins(0, 0, 0, 0);
    dangerLayout->setSpacing(12);
    auto* warning = new QLabel(securityText("security_danger_text"), dangerContent);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(kDarkRed)));
    m_deleteButton = new QPushButton(securityText("security_delete_account"), dangerContent);
    m_deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    AppTheme::markDangerButton(m_deleteButton);
    dangerLayout->addWidget(warning);
    dangerLayout->addWidget(m_deleteButton);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { _showDeleteAccountConfirmation(); });
    column->addWidget(_buildSectionCard(securityText("security_danger_zone"),
                                        appIconBadge(AppIcon::Delete, QColor::fromRgba(AppColors::error)),
                                        dangerContent, true));

    // 4. The security log.
    m_logsButton = new QPushButton(securityText("security_logs"), page);
    m_logsButton->setObjectName(QStringLiteral("securityLogsButton"));
    m_logsButton->setIcon(appIcon(AppIcon::History, QColor::fromRgba(AppColors::textPrimary), 20));
    AppTheme::markSecondaryButton(m_logsButton);
    connect(m_logsButton, &QPushButton::clicked, this, &SecuritySettingsScreen::openSecurityLogs);
    column->addWidget(m_logsButton);
    // Takes up the spare height in a tall window, so the cards stay at the top at their natural
    // size.
    column->addStretch(1);

    // The page is handed over once its layout is filled; from here the scroll area owns it.
    scroll->setWidget(page);
    root->addWidget(scroll, 1);

    // setTabOrder() places its second widget right after its first, so the chain is built pair by
    // pair from front to back. A new control has to be linked in at its position, between the
    // pairs it separates.
    setTabOrder(m_currentPassword, m_newPassword);
    setTabOrder(m_newPassword, m_confirmPassword);
    setTabOrder(m_confirmPassword, m_passwordButton);
    setTabOrder(m_passwordButton, m_twoFactorButton);
    setTabOrder(m_twoFactorButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_logsButton);

    // Draws the state known so far, so the card is not blank while the request below is on its
    // way.
    updateTwoFactorView();
    // A QCoro task starts at once and runs up to its first real wait, so part of _fetchProfile()
    // executes inside this constructor. The returned task is dropped and the coroutine carries on
    // by itself.
    _fetchProfile();
}

SecuritySettingsScreen::~SecuritySettingsScreen() = default;

// Wraps `content` in a titled card and returns the card, which the caller still has to add to a
// layout. `content` must have a parent when it is passed in, because the card takes that widget as
// its own parent before `content` moves into the card.
QFrame* SecuritySettingsScreen::_buildSectionCard(const QString& title, const QPixmap& icon, QWidget* content,
                                                  bool isDanger)
{
    auto* card = new QFrame(content->parentWidget());
    card->setObjectName(isDanger ? QStringLiteral("dangerCard") : QStringLiteral("sectionCard"));
    // The selectors name the card by its object name, which keeps the border off the QFrame and
    // QLabel children inside. The object name set above and the name in the selector must
    // therefore change together.
    card->setStyleSheet(isDanger ? QStringLiteral("#dangerCard { background: #FEF2F2; border: 1px solid %1;"
                                                  " border-radius: 12px; }")
                                       .arg(AppTheme::colorName(AppColors::error))
                                 : QStringLiteral("#sectionCard { background: white; border: 1px solid %1;"
                                                  " border-radius: 12px; }")
                                       .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(14);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(icon);
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                                  .arg(AppTheme::colorName(isDanger ? kDarkRed : AppColors::textPrimary)));
    head->addWidget(iconLabel);
    head->addWidget(titleLabel, 1);
    layout->addLayout(head);
    content->setParent(card);
    layout->addWidget(content);
    card->setAccessibleName(title);
    return card;
}

// Adds a caption and an obscured input to the end of the parent's layout and returns the input.
// `parent` must already have a layout, since it is used here without a check.
QLineEdit* SecuritySettingsScreen::_buildModernTextField(const QString& label, const QString& objectName,
                                                         QWidget* parent)
{
    auto* caption = new QLabel(label, parent);
    AppTheme::markFieldLabel(caption);
    auto* input = new QLineEdit(parent);
    input->setObjectName(objectName);
    input->setEchoMode(QLineEdit::Password);
    input->setAccessibleName(label);
    input->setMinimumHeight(38);
    // The buddy ties the caption to its input for focus shortcuts and assistive tools.
    caption->setBuddy(input);
    parent->layout()->addWidget(caption);
    parent->layout()->addWidget(input);
    return input;
}

// Reports the outcome of an action in a snack bar, green for success and red for failure. The
// messenger is looked up from this widget, so the screen has to exist still; if none is found, the
// message is dropped silently.
void SecuritySettingsScreen::showMessage(const QString& text, bool success)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = success ? SnackBarKind::Success : SnackBarKind::Error;
    options.background = QColor::fromRgba(success ? kSuccessGreen : AppColors::error);
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
}

// Changes the flag and the button together: the button shows the state, while the flag is what the
// Enter handler and _changePassword() test.
void SecuritySettingsScreen::setPasswordBusy(bool busy)
{
    m_passwordBusy = busy;
    m_passwordButton->setBusy(busy);
}

// Shared by setup, verification and switching off, which act on the same button. Whoever sets it
// has to clear it on each path where the screen survives.
void SecuritySettingsScreen::setTwoFactorBusy(bool busy)
{
    m_twoFactorBusy = busy;
    m_twoFactorButton->setBusy(busy);
}

// Redraws the whole card from m_twoFactorEnabled and changes no state itself. Call it after each
// assignment to that flag, otherwise the label can say one thing while a click does the other.
void SecuritySettingsScreen::updateTwoFactorView()
{
    const bool on = m_twoFactorEnabled;
    const QRgb color = on ? kSuccessGreen : kSecurityOrange;
    QColor tint = QColor::fromRgba(color);
    tint.setAlphaF(0.1);
    // The background is the state colour at alpha 26 of 255, about 10 percent: kSuccessGreen
    // becomes rgba(16,185,129,26). Each chained arg() fills the lowest marker left, so the calls
    // must keep the order red, green, blue, border.
    m_twoFactorBanner->setStyleSheet(QStringLiteral("#twoFactorBanner { background: rgba(%1,%2,%3,26);"
                                                    " border: 1px solid %4; border-radius: 10px; }")
                                         .arg(tint.red())
                                         .arg(tint.green())
                                         .arg(tint.blue())
                                         .arg(QColor::fromRgba(color).lighter(140).name()));
    m_twoFactorIcon->setPixmap(appIconPixmap(on ? AppIcon::ShieldCheck : AppIcon::ShieldWarning,
                                             QColor::fromRgba(color), 28));
    m_twoFactorTitle->setText(securityText(on ? "security_2fa_active" : "security_2fa_disabled"));
    m_twoFactorTitle->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(QColor::fromRgba(color).darker(130).name()));
    m_twoFactorText->setText(securityText(on ? "security_2fa_protected" : "security_2fa_enable_hint"));
    m_twoFactorButton->setLabel(securityText(on ? "security_2fa_disable_button" : "security_2fa_setup_button"));
    // The empty icon is needed when the state turns to on, as it removes the QR icon left from the
    // off state.
    m_twoFactorButton->setIcon(on ? QIcon() : appIcon(AppIcon::Qr, QColor::fromRgba(kSuccessGreen), 20));
    m_twoFactorButton->setStyleSheet(outlinedButtonStyle(on ? AppColors::error : kSuccessGreen));
    // Joined from the two labels after both were set, so a screen reader gets the new state, for
    // example "2FA is Active. Your account is currently protected."
    m_twoFactorBanner->setAccessibleName(m_twoFactorTitle->text() + QStringLiteral(". ") + m_twoFactorText->text());
}

// Reads whether two-factor sign-in is on from the server. It runs once at the start and again when
// a verify or disable request got no clear answer.
QCoro::Task<> SecuritySettingsScreen::_fetchProfile()
{
    QPointer<SecuritySettingsScreen> self(this);
    // The shared pointer lives in the coroutine's frame and keeps the client alive until the
    // request is done, even if the screen goes away first.
    const std::shared_ptr<HttpClient> client = m_container.read(dioProvider);
    const HttpResult answer = co_await client->get(QString::fromLatin1("/auth/me"));
    if (!self)
        co_return;
    // Set before the error check, so it records that the request has ended and not that it
    // succeeded.
    m_profileFetched = true;
    if (!answer)
        co_return;  // a failed fetch leaves two-factor sign-in shown as off, silently
    // A body that is not an object, a missing key or a value that is not a boolean all end up as
    // false, so such an answer shows two-factor sign-in as off.
    m_twoFactorEnabled = answer->data.toObject().value(QString::fromLatin1("is_2fa_enabled")).toBool(false);
    updateTwoFactorView();
}

// Checks the two new entries against each other, sends the change and reports the result. On
// success the fields are emptied; on failure they keep their text, so the user can send the same
// pair again, which the code below recognises.
QCoro::Task<> SecuritySettingsScreen::_changePassword()
{
    if (m_passwordBusy)
        co_return;
    // Compared before the busy state is set, so this early return has nothing to undo.
    if (m_newPassword->text() != m_confirmPassword->text()) {
        showMessage(securityText("security_password_mismatch"), false);
        co_return;
    }
    QPointer<SecuritySettingsScreen> self(this);
    setPasswordBusy(true);
    // Copied before the wait because the fields may be edited meanwhile. The copy is both what is
    // sent and what a later attempt is compared with.
    const std::pair<QString, QString> typed(m_currentPassword->text(), m_newPassword->text());
    QJsonObject body;
    body.insert(QString::fromLatin1("current_password"), typed.first);
    body.insert(QString::fromLatin1("new_password"), typed.second);
    const QJsonValue data(body);
    const std::shared_ptr<HttpClient> client = m_container.read(dioProvider);
    const HttpResult answer = co_await client->post(QString::fromLatin1("/auth/change-password"), data);
    if (!self)
        co_return;
    if (answer) {
        // The outcome is known now, so a later refusal of the same pair must not claim that the
        // change may have been saved.
        m_unansweredChange.reset();
        showMessage(securityText("security_password_updated"), true);
        m_currentPassword->clear();
        m_newPassword->clear();
        m_confirmPassword->clear();
    } else {
        QString text = prefixedHttpErrorText(securityText("security_password_failed") + QString::fromLatin1(": "), answer.error());
        // Sent without an answer, the change may have been made. The retry with the same old
        // password is then refused, which alone reads as if the old password still held.
        const bool unanswered = outcomeUnknown(answer.error());
        // Example: old "a", new "b" gets no answer, so the pair is stored. Sent again and refused,
        // it matches: retry is true, the pair is kept and the hint appears once more. If "a" and
        // "c" is then refused, nothing matches, the pair is forgotten and only the error is shown.
        // The comparison has to come before the assignment and reset below, which change the
        // stored pair.
        const bool retry = m_unansweredChange && *m_unansweredChange == typed;
        if (unanswered)
            m_unansweredChange = typed;
        else if (!retry)
            m_unansweredChange.reset();
        if (unanswered || retry) {
            // Puts exactly one full stop between the error and the hint, whether or not the error
            // text already ends in one.
            if (!text.endsWith(QLatin1Char('.')))
                text += QLatin1Char('.');
            text += QLatin1Char(' ') + securityText("security_password_maybe_changed");
        }
        showMessage(text, false);
    }
    // Both outcomes come through here. If the screen is gone the coroutine has already returned,
    // as there is no button left to release.
    setPasswordBusy(false);
}

// First step of setup: asks the server for a secret and a URL and passes them to the dialog.
// m_twoFactorEnabled stays as it is, since two-factor sign-in counts as on only after _verify2FA()
// succeeds.
QCoro::Task<> SecuritySettingsScreen::_enable2FA()
{
    if (m_twoFactorBusy)
        co_return;
    QPointer<SecuritySettingsScreen> self(this);
    setTwoFactorBusy(true);
    const std::shared_ptr<HttpClient> client = m_container.read(dioProvider);
    const HttpResult answer = co_await client->post(QString::fromLatin1("/auth/2fa/generate"));
    if (!self)
        co_return;
    // Null means no failure. The test below uses isNull(), so a reason that is empty but not null
    // would still be reported.
    QString failure;
    if (answer) {
        const QJsonObject body = answer->data.toObject();
        const QJsonValue secret = body.value(QString::fromLatin1("secret"));
        const QJsonValue url = body.value(QString::fromLatin1("url"));
        // A missing key yields an undefined value, which is not a string, so an incomplete answer
        // is reported and no dialog opens.
        if (secret.isString() && url.isString())
            _show2FASetupDialog(secret.toString(), url.toString());  // not awaited: the screen goes on
        else
            failure = securityText("security_incomplete_answer");
    } else {
        failure = http_error_text::reason(answer.error());
    }
    if (!failure.isNull())
        showMessage(securityText("security_2fa_generate_failed") + QString::fromLatin1(": ") + failure, false);
    // Reached as soon as the setup dialog is waiting for input, because that coroutine is not
    // awaited. Awaiting it would keep the button busy for as long as the dialog is open;
    // _verify2FA() sets the busy state again for its own request.
    setTwoFactorBusy(false);
}

// Takes its strings by value because the coroutine outlives the call: references to the caller's
// temporaries would dangle after the first wait.
QCoro::Task<> SecuritySettingsScreen::_show2FASetupDialog(QString secret, QString url)
{
    QPointer<SecuritySettingsScreen> self(this);
    auto* dialog = new TwoFactorSetupDialog(secret, url, this);
    // The callback picks the code out of the dialog, so nothing here touches the dialog after the
    // wait. No value means that setup was abandoned, and nothing is sent.
    const std::optional<QString> code =
        co_await showDialog(dialog, [](TwoFactorSetupDialog& d) { return d.code(); });
    if (!self || !code)
        co_return;
    co_await _verify2FA(*code);
}

// Second step of setup: sends the code, and only a positive answer turns the state on. A refused
// code leaves the state off, and the user starts again from the button.
QCoro::Task<> SecuritySettingsScreen::_verify2FA(QString code)
{
    QPointer<SecuritySettingsScreen> self(this);
    setTwoFactorBusy(true);
    QJsonObject body;
    body.insert(QString::fromLatin1("code"), code);
    const QJsonValue data(body);
    const std::shared_ptr<HttpClient> client = m_container.read(dioProvider);
    const HttpResult answer = co_await client->post(QString::fromLatin1("/auth/2fa/verify"), data);
    if (!self)
        co_return;
    if (answer) {
        m_twoFactorEnabled = true;
        updateTwoFactorView();
        showMessage(securityText("security_2fa_enabled"), true);
    } else {
        showMessage(prefixedHttpErrorText(securityText("security_2fa_invalid_code") + QString::fromLatin1(": "), answer.error()), false);
        // The button stays busy during the refetch. Its click handler picks enable or disable from
        // m_twoFactorEnabled, so releasing it earlier would let a click act on a state that may be
        // out of date.
        if (outcomeUnknown(answer.error())) {
            // It may have been switched on before the answer was lost: show it as it stands.
            co_await _fetchProfile();
            if (!self)
                co_return;
        }
    }
    setTwoFactorBusy(false);
}

// Asks for the password first and sends the request only after the dialog is confirmed. The busy
// state begins after the dialog, so cancelling leaves nothing to restore.
QCoro::Task<> SecuritySettingsScreen::_disable2FA()
{
    if (m_twoFactorBusy)
        co_return;
    QPointer<SecuritySettingsScreen> self(this);
    QLineEdit* passwordInput = nullptr;
    QStringList text;
    // Both sentences form one paragraph with a single line break, whereas the delete dialog passes
    // two paragraphs that are set apart by a blank line.
    text.append(securityText("security_2fa_disable_line1") + QLatin1Char('\n') + securityText("security_2fa_disable_line2"));
    QDialog* dialog = buildWarningDialog(this, AppIcon::Warning, securityText("security_2fa_disable_title"), text,
                                         securityText("security_2fa_disable_button"), &passwordInput);
    // The input belongs to the dialog, so its text is read in the callback and not after the wait.
    // Only a missing value stops here; an empty password is still a value and goes to the server,
    // which decides.
    const std::optional<QString> password =
        co_await showDialog(dialog, [passwordInput](QDialog&) { return passwordInput->text(); });
    if (!self || !password)
        co_return;
    setTwoFactorBusy(true);
    QJsonObject body;
    body.insert(QString::fromLatin1("password"), *password);
    const QJsonValue data(body);
    const std::shared_ptr<HttpClient> client = m_container.read(dioProvider);
    const HttpResult answer = co_await client->post(QString::fromLatin1("/auth/2fa/disable"), data);
    if (!self)
        co_return;
    // The state changes only on a positive answer; a wrong password leaves the card showing
    // two-factor sign-in as on.
    if (answer) {
        m_twoFactorEnabled = false;
        updateTwoFactorView();
        showMessage(securityText("security_2fa_disabled_done"), true);
    } else {
        showMessage(prefixedHttpErrorText(securityText("security_2fa_disable_failed"), answer.error()), false);
        if (outcomeUnknown(answer.error())) {
            // It may have been switched off before the answer was lost: show it as it stands.
            co_await _fetchProfile();
            if (!self)
                co_return;
        }
    }
    setTwoFactorBusy(false);
}

// Asks, deletes the account through the repository behind a blocking dialog, then replaces the
// pages with the login screen. If the deletion fails, the user stays here with the error text.
QCoro::Task<> SecuritySettingsScreen::_showDeleteAccountConfirmation()
{
    QPointer<SecuritySettingsScreen> self(this);
    QStringList text;
    text.append(securityText("security_delete_text1"));
    text.append(securityText("security_delete_text2"));
    QDialog* dialog = buildWarningDialog(this, AppIcon::Delete, securityText("security_delete_title"), text,
                                         securityText("security_delete_forever"), nullptr);
    const int answer = co_await showDialog(dialog);
    // Anything other than the confirm button, such as cancel or Escape, ends here before a request
    // is made.
    if (!self || answer != QDialog::Accepted)
        co_return;

    // The dialog is a child of this screen and is destroyed along with it, so the early return
    // after the request leaves nothing behind. The QPointer covers the dialog disappearing on its
    // own.
    QPointer<BlockingProgressDialog> progress = new BlockingProgressDialog(this, securityText("security_deleting"));
    // open() returns at once, unlike exec(), so the coroutine goes on to send the request while
    // the dialog blocks the window.
    progress->open();
    const std::shared_ptr<AuthRepository> repository = m_container.read(authRepositoryProvider);
    const VoidResult result = co_await repository->deleteAccount();
    if (!self)
        co_return;
    // Closed before the result is examined, so neither the error message nor the login screen
    // appears behind a dialog the user cannot dismiss.
    if (progress) {
        progress->finish();
        progress->deleteLater();
    }
    if (!result) {
        showMessage(result.error(), false);
        co_return;
    }
    // Shown before the navigation because showMessage() finds the messenger from this screen,
    // which is about to be removed.
    showMessage(securityText("security_deleted"), true);
    // The login screen becomes the only page: nothing signed-in can be reached with "back".
    if (Navigator* navigator = Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginScreen(m_container));
}

// Pushes the log on top, so this screen remains underneath for going back. The log screen is
// created only once a navigator is found to take it; without one the click does nothing.
void SecuritySettingsScreen::openSecurityLogs()
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new SecurityLogsScreen(m_container));
}
