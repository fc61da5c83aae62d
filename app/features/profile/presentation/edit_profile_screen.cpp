/*
 * Shows the profile form, fills it from the signed-in user, and saves the changes through the auth
 * repository. Typing in the username or e-mail field compares it with the current user and shows
 * or hides the code panel. Saving runs in steps: validate, stop if nothing changed, ask for a code
 * if one is needed, upload a new picture, then send the profile. Picking, requesting a code and
 * saving are coroutines, so each checks after a wait that the screen still exists before it
 * touches a member. The flags for saving and requesting keep a second run from starting.
 */
#include "features/profile/presentation/edit_profile_screen.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/network/web_address.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/profile/presentation/spinner_button.h"
#include "features/profile/presentation/image_picker.h"
#include "core/widgets/app_icons.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable editProfileTexts({
    {"profile_title", "Edit Profile", "Edit Profil"},
    {"profile_personal", "INFORMASI PRIBADI", "INFORMASI PRIBADI"},
    {"profile_full_name", "Owner Full Name", "Nama Lengkap Pemilik"},
    {"profile_account", "AKUN & KEAMANAN", "AKUN & KEAMANAN"},
    {"profile_username", "Admin Username", "Username"},
    {"profile_email", "Email", "Email"},
    {"profile_required", "Required", "Wajib diisi"},
    {"profile_email_required", "Email wajib diisi", "Email wajib diisi"},
    {"profile_verify_title", "Verifikasi Perubahan", "Verifikasi Perubahan"},
    {"profile_verify_text", "Masukkan kode OTP yang dikirim ke email Anda.",
     "Masukkan kode OTP yang dikirim ke email Anda."},
    {"profile_code", "Kode OTP", "Kode OTP"},
    {"profile_send_code", "Kirim Kode", "Kirim Kode"},
    {"profile_resend_code", "Kirim Ulang", "Kirim Ulang"},
    {"profile_save", "Save Changes", "Simpan Perubahan"},
    {"profile_code_needed", "Perubahan Username/Email memerlukan kode verifikasi (OTP).",
     "Perubahan Username/Email memerlukan kode verifikasi (OTP)."},
    {"profile_saved", "Profile updated successfully", "Profil berhasil diperbarui"},
    {"profile_change_photo", "Change photo", "Ganti foto"},
    {"profile_photo", "Profile picture", "Foto profil"},
});

QString editProfileText(const char* key)
{
    return AppLocalizations::current().text(key);
}


QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px;")
                             .arg(AppTheme::colorName(AppColors::textSecondary)));
    return label;
}

// Length 0 only: a value of spaces passes, as the form has always allowed.
FormField::Validator notEmpty(QString message)
{
    // An empty string means the value is valid. The message is captured by copy because the
    // validator outlives this call.
    return [message](const QString& value) { return value.isEmpty() ? message : QString(); };
}

} // namespace

// The round picture: the picked file, else the stored avatar, else the username's first letter.
class EditProfileScreen::AvatarView : public QWidget {
public:
    explicit AvatarView(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(112, 112);
        setObjectName(QStringLiteral("avatar"));
    }
    // A null image is allowed and makes the view paint the letter instead.
    void setContent(const QImage& image, const QString& letter)
    {
        m_image = image;
        m_letter = letter;
        update();
    }
    bool showsPicture() const { return !m_image.isNull(); }
    QString letter() const { return m_letter; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The 2 px inset leaves a 108 px circle in the 112 px widget. The white ring is 3 px wide
        // and reaches 1.5 px beyond that circle, so it is not cut off at the widget's edge.
        const QRectF circle(2, 2, width() - 4, height() - 4);
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::primary).lighter(180));
        p.drawPath(clip);
        if (!m_image.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Scaling by expanding fills the circle and lets the longer side overflow. A 400x200
            // picture becomes 216x108 and is drawn from x = 56 - 108 = -52, so the clip cuts 54 px
            // from each side and the middle stays visible.
            const QImage scaled = m_image.scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                                 Qt::SmoothTransformation);
            p.drawImage(QPointF(circle.center().x() - scaled.width() / 2.0, circle.center().y() - scaled.height() / 2.0),
                        scaled);
            p.restore();
        } else {
            QFont font = p.font();
            font.setPixelSize(44);
            font.setBold(true);
            p.setFont(font);
            p.setPen(QColor::fromRgba(AppColors::primaryDark));
            p.drawText(circle, Qt::AlignCenter, m_letter);
        }
        // Drawn last and without the clip, so the ring covers the edge where the picture was cut.
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle);
    }

private:
    QImage m_image;
    QString m_letter;
};

EditProfileScreen::EditProfileScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("EditProfileScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#EditProfileScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));

    // Read once: the screen does not follow later changes of the signed-in user.
    const std::optional<User> user = m_container.read(currentUserProvider);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(editProfileText("profile_title"));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* outer = new QHBoxLayout(page);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(12);
    // The stretches 1, 6 and 1 give the form about three quarters of the width: near 600 px on an
    // 800 px page.
    outer->addStretch(1);
    outer->addLayout(column, 6);
    outer->addStretch(1);

    // Picture with its camera badge.
    auto* avatarHolder = new QWidget(page);
    // The holder has no layout, so its children are placed by hand. The avatar covers 4 to 116 px,
    // and the 36 px button at 80 also ends at 116, which puts it in the lower right corner. It is
    // created after the avatar and therefore lies on top of it.
    avatarHolder->setFixedSize(120, 120);
    m_avatar = new AvatarView(avatarHolder);
    m_avatar->move(4, 4);
    m_avatar->setAccessibleName(editProfileText("profile_photo"));
    m_cameraButton = new QToolButton(avatarHolder);
    m_cameraButton->setObjectName(QStringLiteral("pickImageButton"));
    m_cameraButton->setIcon(appIcon(AppIcon::Camera, Qt::white, 18));
    m_cameraButton->setIconSize(QSize(18, 18));
    m_cameraButton->setAccessibleName(editProfileText("profile_change_photo"));
    m_cameraButton->setToolTip(editProfileText("profile_change_photo"));
    m_cameraButton->setFixedSize(36, 36);
    // A radius of 18 px is half the button's fixed 36 px, which makes it round; change the two
    // together.
    m_cameraButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 2px solid white;"
                                                 " border-radius: 18px; }")
                                      .arg(AppTheme::colorName(AppColors::primary)));
    m_cameraButton->move(80, 80);
    column->addWidget(avatarHolder, 0, Qt::AlignHCenter);
    column->addSpacing(8);

    column->addWidget(sectionLabel(editProfileText("profile_personal"), page));
    m_fullName = new FormField(editProfileText("profile_full_name"), page);
    m_fullName->setObjectName(QStringLiteral("fullNameField"));
    m_fullName->addValidator(notEmpty(editProfileText("profile_required")));
    column->addWidget(m_fullName);
    column->addSpacing(8);

    column->addWidget(sectionLabel(editProfileText("profile_account"), page));
    m_username = new FormField(editProfileText("profile_username"), page);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->addValidator(notEmpty(editProfileText("profile_required")));
    m_email = new FormField(editProfileText("profile_email"), page);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->addValidator(notEmpty(editProfileText("profile_email_required")));
    column->addWidget(m_username);
    column->addWidget(m_email);

    m_verificationPanel = new QFrame(page);
    m_verificationPanel->setObjectName(QStringLiteral("verificationPanel"));
    m_verificationPanel->setStyleSheet(QStringLiteral("#verificationPanel { background: #FFFBEB; border: 1px solid #FCD34D;"
                                                      " border-radius: 12px; }"));
    auto* panel = new QVBoxLayout(m_verificationPanel);
    panel->setContentsMargins(16, 14, 16, 16);
    panel->setSpacing(8);
    auto* panelTitle = new QLabel(editProfileText("profile_verify_title"), m_verificationPanel);
    panelTitle->setStyleSheet(QStringLiteral("font-weight: 700; color: #92400E;"));
    auto* panelText = new QLabel(editProfileText("profile_verify_text"), m_verificationPanel);
    panelText->setWordWrap(true);
    panelText->setStyleSheet(QStringLiteral("color: #92400E;"));
    m_code = new QLineEdit(m_verificationPanel);
    m_code->setObjectName(QStringLiteral("otpInput"));
    m_code->setPlaceholderText(QStringLiteral("######"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setAccessibleName(editProfileText("profile_code"));
    m_code->setMinimumHeight(40);
    m_code->setStyleSheet(QStringLiteral("QLineEdit { font-size: 18px; letter-spacing: 4px; }"));
    panelTitle->setBuddy(m_code);
    m_codeButton = new SpinnerButton(editProfileText("profile_send_code"), m_verificationPanel);
    m_codeButton->setObjectName(QStringLiteral("sendCodeButton"));
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(m_codeButton);
    panel->addWidget(panelTitle);
    panel->addWidget(panelText);
    panel->addLayout(codeRow);
    column->addWidget(m_verificationPanel);

    column->addSpacing(12);
    m_saveButton = new SpinnerButton(editProfileText("profile_save").toUpper(), page);
    m_saveButton->setObjectName(QStringLiteral("saveProfileButton"));
    m_saveButton->setMinimumHeight(44);
    column->addWidget(m_saveButton);
    column->addStretch(1);
    scroll->setWidget(page);
    root->addWidget(scroll, 1);

    if (user) {
        m_fullName->setText(user->fullName().value_or(QString()));
        m_username->setText(user->username());
        m_email->setText(user->email().value_or(QString()));
        m_letter = user->username().isEmpty() ? QStringLiteral("U") : user->username().left(1).toUpper();
        if (user->avatarUrl() && !user->avatarUrl()->isEmpty())
            loadAvatar(*user->avatarUrl());
    } else {
        m_letter = QStringLiteral("U");
    }

    // Connected after the fields are filled, so that the initial texts do not trigger the panel's
    // fade-in.
    connect(m_cameraButton, &QToolButton::clicked, this, [this] { _pickImage(); });
    connect(m_codeButton, &QPushButton::clicked, this, [this] { _requestOtp(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    connect(m_username->lineEdit(), &QLineEdit::textChanged, this, &EditProfileScreen::updateVerificationPanel);
    connect(m_email->lineEdit(), &QLineEdit::textChanged, this, &EditProfileScreen::updateVerificationPanel);
    for (FormField* field : {m_fullName, m_username, m_email})
        connect(field, &FormField::submitted, this, [this] { _save(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { _save(); });

    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back. The code field and its button keep their place in it even while the panel is
    // hidden.
    setTabOrder(m_cameraButton, m_fullName->lineEdit());
    setTabOrder(m_fullName->lineEdit(), m_username->lineEdit());
    setTabOrder(m_username->lineEdit(), m_email->lineEdit());
    setTabOrder(m_email->lineEdit(), m_code);
    setTabOrder(m_code, m_codeButton);
    setTabOrder(m_codeButton, m_saveButton);

    // The first state is set directly, without the fade that later changes use.
    m_verificationPanel->setVisible(hasSensitiveChange());
    updateAvatar();
}

EditProfileScreen::~EditProfileScreen() = default;

bool EditProfileScreen::isVerificationPanelShown() const
{
    // isHidden() tells whether the panel itself was hidden. isVisible() would also be false while
    // the screen around it is not yet shown, and updateVerificationPanel() would then misjudge the
    // state.
    return !m_verificationPanel->isHidden();
}

bool EditProfileScreen::hasSensitiveChange() const
{
    // A user without an e-mail always sees the panel: no typed text equals a missing address.
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user || !user->email())
        return true;
    // The typed values are trimmed, so "budi " still equals a stored "budi" and needs no code,
    // while "Budi" counts as a change.
    return m_username->text().trimmed() != user->username() || m_email->text().trimmed() != *user->email();
}

void EditProfileScreen::updateVerificationPanel()
{
    const bool wanted = hasSensitiveChange();
    // This slot runs at each text change. Leaving when the state already fits keeps the fade from
    // restarting with every key.
    if (wanted == isVerificationPanelShown())
        return;
    if (!wanted) {
        m_verificationPanel->hide();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(m_verificationPanel);
    // The panel takes ownership of the effect and deletes the one it had before.
    m_verificationPanel->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", m_verificationPanel);
    fade->setDuration(400);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<QFrame> panel(m_verificationPanel);
    // Removing the effect at the end also deletes it, so the finished panel is painted directly
    // again.
    connect(fade, &QPropertyAnimation::finished, m_verificationPanel, [panel] {
        if (panel)
            panel->setGraphicsEffect(nullptr);
    });
    m_verificationPanel->show();
    // Starting applies opacity 0 at once, and the animation deletes itself when it stops, so
    // repeated changes do not pile up objects.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditProfileScreen::updateAvatar()
{
    // The picked picture wins, so a stored avatar whose download ends later does not replace it on
    // screen. With neither image, the null one passed on leads to the letter.
    if (!m_pickedImage.isNull())
        m_avatar->setContent(m_pickedImage, m_letter);
    else
        m_avatar->setContent(m_remoteAvatar, m_letter);
}

void EditProfileScreen::loadAvatar(const QString& url)
{
    const QUrl address(url);
    // Anything but a web address is skipped without a message, and the letter stays.
    if (!web_address::isWebUrl(address))
        return;
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    // In milliseconds: a transfer stalled for 30 seconds is aborted, which ends in the handler
    // below as an error.
    request.setTransferTimeout(30000);
    QNetworkReply* reply = m_network->get(request);
    // With the screen as context, the handler is not called once the screen is gone. The reply
    // belongs to the manager, which is a child of the screen, so it goes with them.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting its signal here, so it must be deleted later and not on the
        // spot.
        reply->deleteLater();
        QImage image;
        // A failed download or undecodable data changes nothing; the user sees the letter and no
        // error.
        if (reply->error() == QNetworkReply::NoError && image.loadFromData(reply->readAll())) {
            m_remoteAvatar = image;
            updateAvatar();
        }
    });
}

void EditProfileScreen::showMessage(const QString& text, bool success, int durationMs)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = success ? SnackBarKind::Success : SnackBarKind::Error;
    options.durationMs = durationMs;
    // Without a messenger around the screen the text is dropped.
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
}

QCoro::Task<> EditProfileScreen::_pickImage()
{
    QPointer<EditProfileScreen> self(this);
    // The local copy keeps the picker function alive in the coroutine while its dialog is open.
    const ImagePicker picker = m_container.read(imagePickerProvider);
    const std::optional<QString> file = co_await picker(this);
    // The order matters: the screen may have been destroyed during the dialog, and a cancelled
    // dialog must leave an earlier choice as it was.
    if (!self || !file)
        co_return;
    QImage image(*file);
    m_pickedPicture = *file;
    m_pickedImage = image;
    // The remembered address belongs to the previous picture. Kept, it would make _save() skip the
    // upload and send the old picture again.
    m_uploadedAvatarUrl.reset();
    updateAvatar();
}

QCoro::Task<> EditProfileScreen::_requestOtp()
{
    // Both the button and _save() can come here, so the flag, not the button's state, prevents two
    // requests at once.
    if (m_requestingCode)
        co_return;
    QPointer<EditProfileScreen> self(this);
    m_requestingCode = true;
    m_codeButton->setBusy(true);
    const std::shared_ptr<AuthRepository> repository = m_container.read(authRepositoryProvider);
    const Result<QString> answer = co_await repository->requestChangeOTP();
    if (!self)
        co_return;
    if (answer) {
        showMessage(*answer, true);
        // Set on success only. After a failure it keeps its value, so if no code has been sent
        // yet, the next save without a code requests one again.
        m_codeSent = true;
        m_codeButton->setLabel(editProfileText("profile_resend_code"));
    } else {
        showMessage(answer.error(), false);
    }
    m_requestingCode = false;
    m_codeButton->setBusy(false);
}

QCoro::Task<> EditProfileScreen::_save()
{
    // Saving can also start with the Enter key in a field, so a busy button alone would not stop a
    // second run.
    if (m_saving)
        co_return;
    QList<FormField*> fields;
    fields << m_fullName << m_username << m_email;
    if (!validateFields(fields))
        co_return;
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user)
        co_return;

    const QString username = m_username->text().trimmed();
    const QString fullName = m_fullName->text().trimmed();
    const QString email = m_email->text().trimmed();
    // A missing e-mail counts as empty here, so typing a first address is a change that needs a
    // code.
    const bool sensitive = username != user->username() || email != user->email().value_or(QString());
    // With no new picture and all three texts equal to the stored ones, the screen closes without
    // a request.
    if (!sensitive && !m_pickedPicture && fullName == user->fullName().value_or(QString())) {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
        co_return;
    }
    // The first save with a sensitive change usually ends here: the message explains why, a code
    // is requested unless one was already sent, and the user saves again after typing it. The
    // saving flag is not set yet, so nothing has to be undone.
    if (sensitive && m_code->text().isEmpty()) {
        showMessage(editProfileText("profile_code_needed"), false, 4000);
        if (!m_codeSent)
            co_await _requestOtp();
        // The screen may be gone after the wait above, so no member may be used between it and
        // this return.
        co_return;
    }

    QPointer<EditProfileScreen> self(this);
    m_saving = true;
    m_saveButton->setBusy(true);
    const std::shared_ptr<AuthRepository> repository = m_container.read(authRepositoryProvider);
    std::optional<QString> avatarUrl;
    // An address kept from an earlier attempt is used as it is; otherwise a picked picture is
    // uploaded first, because the profile update carries its address and not the file. With
    // neither, the address stays unset.
    if (m_uploadedAvatarUrl) {
        avatarUrl = m_uploadedAvatarUrl;
    } else if (m_pickedPicture) {
        const QString picture = *m_pickedPicture;
        const Result<QString> uploaded = co_await repository->uploadAvatar(picture);
        if (!self)
            co_return;
        // A failed upload ends the save before the profile is sent. The flag and the button have
        // to be reset, or no further attempt could start.
        if (!uploaded) {
            showMessage(uploaded.error(), false);
            m_saving = false;
            m_saveButton->setBusy(false);
            co_return;
        }
        avatarUrl = *uploaded;
        // Kept before the profile is sent, so that it is still there if that step fails.
        m_uploadedAvatarUrl = avatarUrl;
    }
    ProfileUpdate update;
    update.avatarUrl = avatarUrl;
    // The three texts are sent even if unchanged, while the code is added only for a sensitive
    // change.
    update.email = email;
    update.fullName = fullName;
    update.username = username;
    if (sensitive)
        update.otp = m_code->text().trimmed();
    const Result<User> saved = co_await repository->updateProfile(update);
    if (!self)
        co_return;
    // The typed values, the code and the uploaded address stay in place, so the user can correct
    // the cause and save again.
    if (!saved) {
        showMessage(saved.error(), false);
        m_saving = false;
        m_saveButton->setBusy(false);
        co_return;
    }
    // The message comes before the pop, while the screen is still in place to find its messenger.
    // The saving flag stays set on success, which keeps another save from starting while the
    // screen closes.
    showMessage(editProfileText("profile_saved"), true);
    if (Navigator* navigator = Navigator::of(this))
        navigator->pop();
}
