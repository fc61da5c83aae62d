#pragma once

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "features/branch/data/branch.h"
#include "features/purchasing/models/goods_requisition.h"
#include "core/network/repeat_key.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/presentation/product_choice.h"
#include "features/purchasing/presentation/purchasing_widgets.h"

class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// Requisitions of the own branch, or for the owner of all branches or of one chosen branch; the
// way to new requisitions and, through a card, to the owner's decisions.
class GoodsRequisitionScreen : public QWidget {
    Q_OBJECT
public:
    using View = purchasing_ui::ListPage::View;

    explicit GoodsRequisitionScreen(ProviderContainer& container, QWidget* parent = nullptr);

    View view() const { return m_page->view(); }
    QString errorText() const;
    bool isOwner() const { return m_isOwner; }
    std::optional<qint64> chosenBranchId() const { return m_branchId; }
    QPushButton* branchLine() const { return m_branchLine; }
    QToolButton* filterButton() const { return m_filterButton; }
    QList<QWidget*> cards() const { return m_page->cards(); }
    const QList<GoodsRequisition>& requisitions() const { return m_requisitions; }
    bool isStarted() const { return m_started; }

    QCoro::Task<void> _refreshRequisitions();
    QCoro::Task<void> _showFilterSheet();
    QCoro::Task<void> _createRequisition();
    QCoro::Task<void> openDetails(GoodsRequisition requisition);
    void chooseBranch(std::optional<qint64> branchId);
    // The branch line's text: the chosen branch's name, "All Branches" for none or 0.
    QString branchLineText() const;

Q_SIGNALS:
    void loaded();
    void sheetOpened(QWidget* content);

private:
    QCoro::Task<void> _initData();
    QWidget* buildCard(const GoodsRequisition& requisition);

    ProviderContainer& m_container;
    bool m_isOwner = false;
    bool m_started = false;
    QList<Branch> m_branches;
    std::optional<qint64> m_branchId;
    QPushButton* m_branchLine = nullptr;
    QToolButton* m_filterButton = nullptr;
    purchasing_ui::ListPage* m_page = nullptr;
    QList<GoodsRequisition> m_requisitions;
};

// One requisition's lines and the owner's decisions on it; closes with true after a change.
class RequisitionDetailSheet : public QWidget {
    Q_OBJECT
public:
    RequisitionDetailSheet(ProviderContainer& container, GoodsRequisition requisition, QWidget* parent = nullptr);

    QPushButton* approveButton() const { return m_approve; }
    QPushButton* rejectButton() const { return m_reject; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* fulfillButton() const { return m_fulfill; }
    QWidget* actionRow() const { return m_actions; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<void> _updateStatus(QString status, std::optional<QString> note = std::nullopt);
    QCoro::Task<void> _cancelRequisition();
    QCoro::Task<void> _fulfillRequisition();

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);

private:
    void setBusy(bool busy);
    void snack(const QString& text, bool error = false);

    ProviderContainer& m_container;
    GoodsRequisition m_requisition;
    QWidget* m_actions = nullptr;
    QPushButton* m_approve = nullptr;
    QPushButton* m_reject = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_fulfill = nullptr;
    bool m_busy = false;
    // A fulfilment makes a transfer: a repeat from the same source goes under the same key.
    RepeatKey m_fulfillKey;
};

// Asks for the reason of a cancellation; accepted only with a reason that is not blank.
class CancelReasonDialog : public QDialog {
    Q_OBJECT
public:
    explicit CancelReasonDialog(QWidget* parent = nullptr);
    QPlainTextEdit* reasonField() const { return m_reason; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* messageLabel() const { return m_message; }
    QString reason() const;

private:
    QPlainTextEdit* m_reason = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_confirm = nullptr;
    QLabel* m_message = nullptr;
};

// Chooses the branch that supplies an approved requisition, after checking its stock line by
// line; a check's answer counts only for the branch it was asked for.
class FulfillDialog : public QDialog {
    Q_OBJECT
public:
    FulfillDialog(ProviderContainer& container, GoodsRequisition requisition, QList<Branch> branches,
                  QWidget* parent = nullptr);

    QComboBox* sourceSelector() const { return m_source; }
    QPushButton* fulfillButton() const { return m_fulfill; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* progress() const { return m_progress; }
    std::optional<qint64> chosenSourceId() const { return m_sourceId; }
    bool isChecking() const { return m_checking; }
    const QStringList& warnings() const { return m_warnings; }
    int checksAnswered() const { return m_answers; }

    QCoro::Task<void> _checkStock(qint64 branchId);

private:
    void _initSource();
    void refresh();

    ProviderContainer& m_container;
    GoodsRequisition m_requisition;
    QList<Branch> m_candidates;
    QComboBox* m_source = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_warningBox = nullptr;
    QLabel* m_warningText = nullptr;
    QWidget* m_infoBox = nullptr;
    QPushButton* m_fulfill = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::optional<qint64> m_sourceId;
    bool m_checking = false;
    QStringList m_warnings;
    int m_answers = 0;
};

// A branch's request: products with quantities, a note, and for the owner the asking branch.
class CreateRequisitionSheet : public QWidget {
    Q_OBJECT
public:
    explicit CreateRequisitionSheet(ProviderContainer& container, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    QPushButton* confirmButton() const { return m_confirm; }
    QComboBox* branchSelector() const { return m_branchSelector; }
    QPlainTextEdit* noteField() const { return m_note; }
    QWidget* emptyState() const { return m_empty; }
    const QJsonArray& lines() const { return m_items; }
    std::optional<qint64> chosenBranchId() const { return m_branchId; }
    bool isStarted() const { return m_started; }
    // The minus, quantity and plus controls of a line.
    QPushButton* minusButton(int line) const;
    QPushButton* plusButton(int line) const;
    QPushButton* quantityButton(int line) const;

    void setProductChooser(PurchasingProductChooser chooser) { m_chooseProduct = std::move(chooser); }

    QCoro::Task<void> _addItem();
    QCoro::Task<void> _showQuantityDialog(int line);
    QCoro::Task<void> _submit();
    void setQuantity(int line, double quantity);

Q_SIGNALS:
    void dialogOpened(QDialog* dialog);
    // A create failed while the sheet stays open: the back office may have made it all the same.
    void saveFailed();

private:
    QCoro::Task<void> _loadBranches();
    void rebuildLines();

    ProviderContainer& m_container;
    PurchasingProductChooser m_chooseProduct;
    QJsonArray m_items;
    QList<Branch> m_branches;
    std::optional<qint64> m_branchId;
    bool m_submitting = false;
    // A Confirm after a lost answer sends the same requisition under the same key.
    RepeatKey m_key;
    bool m_started = false;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_linesColumn = nullptr;
    QList<QWidget*> m_lineCards;
    QPushButton* m_add = nullptr;
    QWidget* m_branchBox = nullptr;
    QComboBox* m_branchSelector = nullptr;
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_confirm = nullptr;
};

// A requisition line's quantity: a number above 0, else the dialog stays open.
class QuantityDialog : public QDialog {
    Q_OBJECT
public:
    QuantityDialog(double quantity, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* confirmButton() const { return m_confirm; }
    std::optional<double> value() const { return m_value; }

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_confirm = nullptr;
    std::optional<double> m_value;
};
