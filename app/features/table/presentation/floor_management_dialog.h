#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "core/utils/record_list.h"
#include "features/table/models/table_model.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The floors of one branch: add, rename, reorder (level) and delete. A floor that still carries
// items is not deleted: the owner moves or deletes them first, so no item is left on a floor
// that no tab shows.
class FloorManagementDialog : public QDialog {
    Q_OBJECT
public:
    FloorManagementDialog(ProviderContainer& container, qint64 branchId, QWidget* parent = nullptr);
    ~FloorManagementDialog() override;

    using QDialog::show;
    static QCoro::Task<> show(ProviderContainer& container, QWidget* parent, qint64 branchId);

    const std::optional<RecordList<FloorModel>>& floors() const { return m_floors; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    QString noticeText() const;

    QCoro::Task<> _loadFloors();
    // Opens the floor form (without waiting for it); the list reloads after each save.
    void _showAddEditDialog(std::optional<FloorModel> floor = std::nullopt);
    QCoro::Task<> _confirmDelete(FloorModel floor);

private:
    void rebuild();

    ProviderContainer& m_container;
    qint64 m_branchId;
    std::optional<RecordList<FloorModel>> m_floors;
    bool m_isLoading = true;
    std::optional<QString> m_error;

    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_unreadable = nullptr;  // the floors the last load could not read
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_list = nullptr;
    QPushButton* m_addAnother = nullptr;
};

// The small form that adds or edits one floor. A failed save keeps the form open with the error;
// "Save Floor" is disabled while its request runs.
class AddEditFloorDialog : public QDialog {
    Q_OBJECT
public:
    AddEditFloorDialog(ProviderContainer& container, qint64 branchId, std::optional<FloorModel> floor,
                       QWidget* parent = nullptr);

    QCoro::Task<> save();
    QString errorText() const;

Q_SIGNALS:
    void saved();

private:
    ProviderContainer& m_container;
    qint64 m_branchId;
    std::optional<FloorModel> m_floor;
    bool m_saving = false;
    QLineEdit* m_nameController = nullptr;
    QLineEdit* m_levelController = nullptr;
    // A new floor's save, pressed again after a lost answer, goes under the same key.
    RepeatKey m_createKey;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
};
