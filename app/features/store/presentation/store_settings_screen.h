#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/currency_formatter.h"
#include "features/auth/models/store.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QTabWidget;
class QToolButton;
namespace auth {
class Store;
}

// The NPWP field's formatter: digits only, at most 16, in the old 15-digit layout
// "00.000.000.0-000.000" or, at 16 digits, the new "0000.0000.0000.0000"; caret at the end.
class NpwpInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;
    // Reformats the field on every user edit; programmatic setText is left alone.
    void attach(QLineEdit* field) const;

private:
    static QString _formatOldNpwp(const QString& digits);
    static QString _formatNewNpwp(const QString& digits);
};

// Lets the user pick one image file for the logo; nothing when cancelled. Tests override it.
using StoreLogoPicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
extern const Provider<StoreLogoPicker> storeLogoPickerProvider;

// Where an owner or manager edits the store record: profile and logo, system type, taxes and
// fees, attendance penalties and the store-wide feature switches. Edits stay in a working copy
// until the check button saves them with one request; a system-type change is sent at once.
class StoreSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit StoreSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~StoreSettingsScreen() override;

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& pickedLogo() const { return m_pickedLogo; }

    QCoro::Task<> _saveSettings();
    QCoro::Task<> _updateSystemType(QString type);
    QCoro::Task<> _pickImage();

private:
    struct Switches {
        bool ppn = false;
        bool pb1 = false;
        bool serviceFee = false;
        bool tableManagement = false;
        bool shift = false;
        bool commission = false;
        bool membership = false;
        bool proRetail = false;
    };

    void build();
    // The store's values into the working copy; after the first fill, fields the user has edited
    // here keep the user's value.
    void fillFromStore(const std::optional<auth::Store>& store);
    // The inputs that must hold a number (or nothing) when saving.
    QList<QLineEdit*> numberFields() const;
    QWidget* buildGeneralTab();
    QWidget* buildFinancialTab();
    QWidget* buildSystemTab();
    // A switch, with a numeric field under it while on when `field` is given.
    QCheckBox* _buildSwitchTile(const QString& title, bool* value, QLineEdit* field, const QString& suffix,
                                const QString& objectName, const QString& subtitle = {});
    void applyType();
    void updateLogo();
    void setBusy(bool busy);
    QCoro::Task<> _refreshAndShowSuccess(QString message);
    QString systemType() const;

    ProviderContainer& m_container;
    Switches m_switches;
    bool m_busy = false;
    std::optional<QString> m_pickedLogo;  // the shrunk copy to upload; removed once uploaded
    QString m_pickedSource;               // the picked file, shrunk again for a later upload
    QImage m_pickedImage;                 // what the logo circle shows meanwhile
    bool m_syncingNpwp = false;

    QLineEdit* _nameController = nullptr;
    QLineEdit* _companyNameController = nullptr;
    QPlainTextEdit* _addressController = nullptr;
    QLineEdit* _npwpController = nullptr;
    QLineEdit* m_npwpFinancial = nullptr; // the same value on the Financial tab
    QLineEdit* _ppnController = nullptr;
    QLineEdit* _pb1Controller = nullptr;
    QLineEdit* _serviceFeeController = nullptr;
    QLineEdit* _lateDeductionController = nullptr;
    QLineEdit* _absentDeductionController = nullptr;
    QLineEdit* _commissionRateController = nullptr;
    QLineEdit* _membershipPointRateController = nullptr;

    QTabWidget* m_tabs = nullptr;
    QToolButton* m_saveButton = nullptr;
    QProgressBar* m_busyIndicator = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_modeSubtitle = nullptr;
    QButtonGroup* m_modes = nullptr;
    QWidget* m_proRetailRow = nullptr;
    QWidget* m_foodCourtFinance = nullptr;
    QWidget* m_standardFinance = nullptr;
    QWidget* m_foodCourtFeatures = nullptr;
    QCheckBox* m_tableSwitch = nullptr;
    QCheckBox* m_commissionSwitch = nullptr;
    QString m_loadedLogoUrl;
    QHash<QObject*, QString> m_loaded;          // each field's text as last filled from the store
    std::optional<Switches> m_loadedSwitches;
    std::optional<auth::Store> m_filledFrom;    // the store the form was last filled from
};
