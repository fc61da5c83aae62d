#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/network/repeat_key.h"
#include "features/commission/models/commission_tier.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// The form of one tier: adds without a tier, edits with one. Saves through the tier repository and
// closes on success; a refusal stays open with the input.
class AddEditTierDialog : public QDialog {
    Q_OBJECT
public:
    AddEditTierDialog(ProviderContainer& container, std::optional<employee::CommissionTier> tier,
                      QWidget* parent = nullptr);

    QCoro::Task<> _save();

    QLineEdit* nameField() const { return m_nameController; }
    QLineEdit* rateField() const { return m_rateController; }
    QLineEdit* goalField() const { return m_goalController; }
    QPushButton* saveButton() const { return m_saveButton; }
    QString errorOf(QLineEdit* field) const;
    bool isSaving() const { return m_saving; }

private:
    QWidget* _buildTextField(const QString& label, const QString& hint, const QString& text, bool numeric,
                             QLineEdit** field);
    bool validate();

    ProviderContainer& m_container;
    std::optional<employee::CommissionTier> m_tier;
    QLineEdit* m_nameController = nullptr;
    QLineEdit* m_rateController = nullptr;
    QLineEdit* m_goalController = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_saving = false;
    // A new tier's key for this form's life: a repeat after a lost answer is stored once.
    RepeatKey m_key;
};

// How tiers work, in three steps.
class CommissionGuideDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommissionGuideDialog(QWidget* parent = nullptr);

private:
    QLabel* _buildSectionTitle(const QString& text);
    QWidget* _buildStep(int number, const QString& text);
};

// The confirmation of a tier's deletion: it stays open while the request runs and closes once the
// tier is gone; a refusal is shown and it stays open.
class DeleteTierDialog : public QDialog {
    Q_OBJECT
public:
    DeleteTierDialog(ProviderContainer& container, qint64 id, QWidget* parent = nullptr);
    QCoro::Task<> _confirm();
    QPushButton* deleteButton() const { return m_deleteButton; }

private:
    ProviderContainer& m_container;
    qint64 m_id;
    QPushButton* m_deleteButton = nullptr;
    bool m_deleting = false;
};

// The store's commission tiers: list, add, edit, delete.
class CommissionSettingsScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };

    explicit CommissionSettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QCoro::Task<> _showAddEditDialog(std::optional<employee::CommissionTier> tier = std::nullopt);
    QCoro::Task<> _deleteTier(qint64 id);
    QCoro::Task<> showGuide();

    View view() const { return m_view; }
    QString errorText() const;
    QList<QWidget*> tierCards() const;
    QPushButton* addButton() const { return m_addButton; }

private:
    void _buildBody();
    QWidget* _buildTierCard(const employee::CommissionTier& tier, QWidget* parent);

    ProviderContainer& m_container;
    View m_view = View::Loading;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPushButton* m_addButton = nullptr;
};
