#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "features/table/models/table_model.h"

class ProviderContainer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;

// Creates or edits one map item (table, wall or door). Its answer: "SAVED" once the server has
// stored the item, "DELETE" when the user asks to delete it, empty when closed otherwise. A save
// that fails keeps the dialog open with the error; Save is disabled while its request runs.
class AddEditTableDialog : public QDialog {
    Q_OBJECT
public:
    // `areaSize`: the side of the branch's map; an item may not be larger.
    AddEditTableDialog(ProviderContainer& container, qint64 branchId, std::optional<TableModel> table,
                       double areaSize = 2000, QWidget* parent = nullptr);
    ~AddEditTableDialog() override;

    using QDialog::show;
    static QCoro::Task<QString> show(ProviderContainer& container, QWidget* parent, qint64 branchId,
                                     std::optional<TableModel> table, double areaSize);

    const QString& answer() const { return m_answer; }
    const QString& type() const { return m_type; }
    bool isSaving() const { return m_saving; }
    QString errorText() const;
    // Runs the save (the Save button's action).
    QCoro::Task<> _onSave();

private:
    QCoro::Task<> _loadFloors();
    void applyType();
    void setShape(const QString& shape);
    void finish(const QString& answer);

    ProviderContainer& m_container;
    qint64 m_branchId;
    std::optional<TableModel> m_table;
    double m_areaSize;
    QString m_answer;
    bool m_saving = false;

    bool m_isAvailable = true;
    QString m_shape;
    QString m_type;
    double m_rotation = 0;
    double m_posX = 0;
    double m_posY = 0;
    std::optional<QList<FloorModel>> m_floors;
    std::optional<qint64> m_selectedFloorId;
    // A new item's save, pressed again after a lost answer, goes under the same key.
    RepeatKey m_createKey;

    QLabel* m_icon = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_floorBox = nullptr;
    QLineEdit* m_nameController = nullptr;
    QLineEdit* m_sectionController = nullptr;
    QLineEdit* m_capacityController = nullptr;
    QLineEdit* m_widthController = nullptr;
    QLineEdit* m_heightController = nullptr;
    QToolButton* m_rectangle = nullptr;
    QToolButton* m_circle = nullptr;
    QSlider* m_rotationSlider = nullptr;
    QLabel* m_rotationLabel = nullptr;
    QCheckBox* m_available = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_save = nullptr;
    QList<QWidget*> m_tableOnly;
};
