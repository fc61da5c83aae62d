#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/network/repeat_key.h"
#include "features/inventory/data/inventory_item.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;

// The stock update sheet: add to, take from or set one product's stock in one branch. Shown in a
// bottom sheet; after a successful change it closes and runs the after-change action.
class UpdateStockDialog : public QWidget {
    Q_OBJECT
public:
    UpdateStockDialog(ProviderContainer& container, InventoryItem item, qint64 branchId, std::function<void()> onChanged,
                      QWidget* parent = nullptr);
    ~UpdateStockDialog() override;

    const QString& action() const { return m_action; }
    void chooseAction(const QString& action);
    bool isBusy() const { return m_busy; }
    QLineEdit* valueField() const { return m_value; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* actionButton(const QString& action) const;
    // The preview's projected stock, as shown (cut to a whole number), and whether it shows red.
    QString projectionText() const;
    bool projectionIsNegative() const;

    // The field as a decimal: empty, non-finite or unreadable text gives 0.
    static double fieldValue(const QString& text);

    QCoro::Task<> _submit();

Q_SIGNALS:
    void closeRequested();

private:
    QWidget* _buildActionCard(const QString& action, QIcon icon, QRgb color, const QString& label);
    void refresh();
    void close();

    ProviderContainer& m_container;
    InventoryItem m_item;
    qint64 m_branchId;
    std::function<void()> m_onChanged;
    QString m_action = QStringLiteral("add");
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // A repeat of the same change after a lost answer goes under the same key.
    RepeatKey m_key;

    QLineEdit* m_value = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_projection = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    QList<QPushButton*> m_actionButtons;
};

// Opens the sheet over the window of `parent`; resolves when it closes.
QCoro::Task<void> showUpdateStockDialog(ProviderContainer& container, QWidget* parent, InventoryItem item,
                                        qint64 branchId, std::function<void()> onChanged);
