#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QrCodeView;

// Shows the set-up key and its QR code and asks for the first code. Accepted means
// "Verify & Enable" with code() as typed (also empty); rejected means cancel.
class TwoFactorSetupDialog : public QDialog {
    Q_OBJECT
public:
    TwoFactorSetupDialog(const QString& secret, const QString& url, QWidget* parent = nullptr);

    QString code() const;
    QLineEdit* codeInput() const { return m_code; }
    QrCodeView* qrCode() const { return m_qr; }

private:
    QLineEdit* m_code = nullptr;
    QrCodeView* m_qr = nullptr;
};
