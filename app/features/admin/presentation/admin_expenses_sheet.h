#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "features/admin/models/admin_models.h"

class ProviderContainer;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The platform company's expenses: the list with proof pictures, one expense added at a time with
// its uploaded proof, deletion after a question, and the workbook import. Shown in a bottom sheet
// over the tax reports; its close button closes the sheet with true (refresh the figures).
class AdminExpensesSheet : public QWidget {
    Q_OBJECT
public:
    explicit AdminExpensesSheet(ProviderContainer& container, QWidget* parent = nullptr);

    bool isFormShown() const { return m_formShown; }
    bool isSaving() const { return m_saving; }
    bool isUploading() const { return m_uploading; }
    const std::optional<QString>& pickedImage() const { return m_pickedImage; }
    const std::optional<QString>& proofUrl() const { return m_proofUrl; }
    const QDateTime& selectedDate() const { return m_date; }
    QString selectedCategory() const;

    QToolButton* addButton() const { return m_addButton; }
    QToolButton* importButton() const { return m_importButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLineEdit* descriptionField() const { return m_description; }
    QLineEdit* amountField() const { return m_amount; }
    QComboBox* categoryBox() const { return m_category; }
    QPushButton* dateButton() const { return m_dateButton; }
    QPushButton* proofBox() const { return m_proofBox; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // The expense's icon and colour by its category, compared without regard to case.
    static QRgb categoryColor(const QString& category);

    QCoro::Task<> _save();
    QCoro::Task<> _pickImage();
    QCoro::Task<> _confirmDelete(CompanyExpense expense);
    QCoro::Task<> _showImportDialog();
    void _showProofImage(const QString& url);
    void setSelectedDate(const QDateTime& date);

Q_SIGNALS:
    void saveFinished(bool ok);
    void uploadFinished(bool ok);
    void deleteFinished(bool ok);
    void importClosed();

private:
    QCoro::Task<> _uploadImage(QString path);
    QCoro::Task<> _pickDate();
    void showForm(bool shown);
    void syncForm();
    void rebuildList();
    bool stillShown() const;

    ProviderContainer& m_container;
    bool m_formShown = false;
    bool m_saving = false;
    RepeatKey m_key;
    bool m_uploading = false;
    QDateTime m_date;
    std::optional<QString> m_pickedImage;
    std::optional<QString> m_proofUrl;

    QToolButton* m_addButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QFrame* m_form = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_amount = nullptr;
    QComboBox* m_category = nullptr;
    QPushButton* m_dateButton = nullptr;
    QPushButton* m_proofBox = nullptr;
    QLabel* m_uploadedBadge = nullptr;
    QToolButton* m_removeProof = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QWidget* m_listHost = nullptr;
};
