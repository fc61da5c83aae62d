#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class SpinnerButton;
class FormField;
class ProviderContainer;
class QFrame;
class QLineEdit;
class QNetworkAccessManager;
class QToolButton;

// The signed-in user's name, username, e-mail and picture. A new username or e-mail needs the
// one-time code the back office e-mails; the screen closes itself after a successful save.
class EditProfileScreen : public QWidget {
    Q_OBJECT
public:
    explicit EditProfileScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~EditProfileScreen() override;

    bool isSaving() const { return m_saving; }
    bool isCodeSent() const { return m_codeSent; }
    bool isRequestingCode() const { return m_requestingCode; }
    std::optional<QString> pickedPicture() const { return m_pickedPicture; }
    // The verification panel is wanted for the typed values (it may still be fading in).
    bool isVerificationPanelShown() const;

private:
    QCoro::Task<> _pickImage();
    QCoro::Task<> _requestOtp();
    QCoro::Task<> _save();

    bool hasSensitiveChange() const;
    void updateVerificationPanel();
    void updateAvatar();
    void loadAvatar(const QString& url);
    void showMessage(const QString& text, bool success, int durationMs = 4000);

    class AvatarView;

    ProviderContainer& m_container;
    AvatarView* m_avatar = nullptr;
    QToolButton* m_cameraButton = nullptr;
    FormField* m_fullName = nullptr;
    FormField* m_username = nullptr;
    FormField* m_email = nullptr;
    QFrame* m_verificationPanel = nullptr;
    QLineEdit* m_code = nullptr;
    SpinnerButton* m_codeButton = nullptr;
    SpinnerButton* m_saveButton = nullptr;
    QNetworkAccessManager* m_network = nullptr;

    std::optional<QString> m_pickedPicture;
    QImage m_pickedImage;
    // The URL the back office gave the picked picture: a retry after a failed profile save sends
    // it again rather than storing the same picture a second time.
    std::optional<QString> m_uploadedAvatarUrl;
    QImage m_remoteAvatar;
    QString m_letter;
    bool m_saving = false;
    bool m_codeSent = false;
    bool m_requestingCode = false;
};
