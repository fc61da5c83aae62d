#pragma once

#include <QDialog>
#include <QString>

#include <qcoro/qcorotask.h>

enum class AppIcon;
class FormField;
class ProviderContainer;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class ScaffoldMessenger;

// The first-run setup: store profile, accepted payments and a first product, written in one go
// by "Finish Setup". Its texts are English in both languages. Opened as a modal dialog by the
// main screen; it closes itself once setup has been written.
class SetupWizardScreen : public QDialog {
    Q_OBJECT
public:
    explicit SetupWizardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~SetupWizardScreen() override;

    int currentStep() const { return m_currentStep; }
    bool isBusy() const { return m_isBusy; }
    QString systemType() const { return m_systemType; }

    // A SKU no earlier product of this device has: "PROD-" with the time in ms and a random tag.
    static QString generateSku();

    // Escape and closing the window do not dismiss setup.
    void reject() override;

private:
    QWidget* buildHeader();
    QWidget* buildStoreStep();
    QWidget* buildPaymentStep();
    QWidget* buildProductStep();
    QWidget* buildFooter();
    QWidget* stepHeading(AppIcon icon, const QString& title, const QString& line);
    void selectSystemType(const QString& type);
    void updateStep();
    void setBusy(bool busy);

    void _nextStep();
    void _previousStep();
    QCoro::Task<> _finishSetup();
    void _showError(const QString& text);

    ProviderContainer& m_container;
    int m_currentStep = 0;
    bool m_isBusy = false;
    QString m_systemType = QStringLiteral("retail");

    ScaffoldMessenger* m_messenger = nullptr;
    QLabel* m_stepPill = nullptr;
    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_pages = nullptr;
    FormField* m_storeName = nullptr;
    FormField* m_storeAddress = nullptr;
    FormField* m_phone = nullptr;
    FormField* m_npwp = nullptr;
    QAbstractButton* m_retailCard = nullptr;
    QAbstractButton* m_foodcourtCard = nullptr;
    QCheckBox* m_cashSwitch = nullptr;
    FormField* m_productName = nullptr;
    FormField* m_price = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QWidget* m_spinner = nullptr;
};
