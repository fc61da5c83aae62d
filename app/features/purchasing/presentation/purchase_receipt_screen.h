#pragma once

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/branch/data/branch.h"
#include "features/product/models/product.h"
#include "core/network/repeat_key.h"
#include "features/purchasing/data/purchasing_api.h"
#include "features/purchasing/models/purchase_receipt.h"
#include "features/purchasing/models/supplier.h"
#include "features/purchasing/presentation/product_choice.h"

class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// Goods received from a supplier into a branch: supplier, reference, note and lines of product,
// quantity and cost with the serials or batch of tracked products; Confirm checks the receipt and
// sends it in one request. Nothing is kept after the screen closes.
class PurchaseReceiptScreen : public QWidget {
    Q_OBJECT
public:
    // One line card and what it holds.
    struct LineUi {
        ReceiptLine data;
        QWidget* card = nullptr;
        QLineEdit* product = nullptr;
        QLineEdit* quantity = nullptr;
        QLineEdit* cost = nullptr;
        QLabel* costRefusal = nullptr;  // why the cost text is refused, under the field
        QPushButton* remove = nullptr;
        QWidget* trackingRow = nullptr;
        QPushButton* serialButton = nullptr;
        QPushButton* batchButton = nullptr;
    };

    explicit PurchaseReceiptScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PurchaseReceiptScreen() override;

    QLineEdit* supplierField() const { return m_supplierField; }
    QLineEdit* referenceField() const { return m_referenceField; }
    QPlainTextEdit* noteField() const { return m_noteField; }
    QComboBox* branchSelector() const { return m_branchSelector; }
    QPushButton* addItemButton() const { return m_addItem; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* totalLabel() const { return m_total; }
    QLabel* lineCountLabel() const { return m_lineCount; }
    QWidget* emptyLinesBox() const { return m_emptyLines; }
    int lineCount() const { return int(m_lines.size()); }
    const LineUi& line(int index) const { return *m_lines.at(size_t(index)); }
    bool isSubmitting() const { return m_submitting; }
    std::optional<qint64> supplierId() const { return m_supplierId; }
    // The branch the goods arrive at: the user's own, else the one chosen on the screen.
    std::optional<qint64> receivingBranchId() const;
    ReceiptDraft draft() const;
    double _totalAmount() const { return draft().totalAmount(); }

    // The catalogue picker by default; tests may put another in its place.
    void setProductChooser(PurchasingProductChooser chooser) { m_chooseProduct = std::move(chooser); }

    QCoro::Task<void> chooseSupplier();
    void addLine();
    void removeLine(int index);
    QCoro::Task<void> chooseProduct(int index);
    // Applies a picked product to a line (or refuses one of another branch).
    void applyProduct(int index, const product::Product& product);
    QCoro::Task<void> _showSerialInput(int index);
    QCoro::Task<void> _showBatchInput(int index);
    QCoro::Task<void> _submit();

    // The total as shown: "Rp" and whole rupiah grouped with "," (Rp1,250,000).
    static QString totalText(double amount);

Q_SIGNALS:
    void linesChanged();
    void branchesLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadBranches();
    std::shared_ptr<LineUi> buildLine();
    void refreshLine(LineUi& line);
    void refreshTotals();
    int indexOf(const LineUi* line) const;
    void snack(const QString& text, bool error = false);

    ProviderContainer& m_container;
    PurchasingProductChooser m_chooseProduct;
    std::optional<qint64> m_supplierId;
    std::optional<qint64> m_userBranchId;
    QList<Branch> m_branches;
    QLineEdit* m_supplierField = nullptr;
    QLineEdit* m_referenceField = nullptr;
    QPlainTextEdit* m_noteField = nullptr;
    QComboBox* m_branchSelector = nullptr;
    QLabel* m_branchError = nullptr;
    QLabel* m_lineCount = nullptr;
    QWidget* m_emptyLines = nullptr;
    QVBoxLayout* m_linesColumn = nullptr;
    QPushButton* m_addItem = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_confirm = nullptr;
    std::vector<std::shared_ptr<LineUi>> m_lines;
    bool m_submitting = false;
    // A Confirm after a lost answer sends the same receipt under the same key.
    RepeatKey m_receiptKey;
};
