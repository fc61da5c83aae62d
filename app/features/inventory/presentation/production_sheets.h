#pragma once

#include <QJsonArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "features/product/models/product.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The production page's sheets. Each is shown in a bottom sheet and closes itself on success.

// A new production order for one branch: a finished product, a quantity above 0, a note.
class CreateOrderSheet : public QWidget {
    Q_OBJECT
public:
    CreateOrderSheet(ProviderContainer& container, qint64 branchId, QWidget* parent = nullptr);
    ~CreateOrderSheet() override;

    QPushButton* productField() const { return m_product; }
    QLineEdit* quantityField() const { return m_quantity; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* quantityError() const { return m_quantityError; }
    void setProduct(const product::Product& product);
    // The quantity field: empty reads 1; none when it is not a number above 0.
    static std::optional<double> quantityOf(const QString& text);

    QCoro::Task<> pickProduct();
    QCoro::Task<> submit();

private:
    ProviderContainer& m_container;
    qint64 m_branchId;
    std::optional<qint64> m_productId;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    RepeatKey m_key;
    QPushButton* m_product = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLabel* m_quantityError = nullptr;
    QLineEdit* m_note = nullptr;
    QPushButton* m_confirm = nullptr;
};

// A new recipe: a finished product, its yield and the raw materials it needs.
class CreateBOMSheet : public QWidget {
    Q_OBJECT
public:
    explicit CreateBOMSheet(ProviderContainer& container, QWidget* parent = nullptr);
    ~CreateBOMSheet() override;

    QPushButton* productField() const { return m_product; }
    QLineEdit* yieldField() const { return m_yield; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* addButton() const { return m_add; }
    const QJsonArray& components() const { return m_components; }
    void setProduct(const product::Product& product);
    // Adds a component entry; false (and the message) when it is already in the list.
    bool addComponent(const product::Product& product);
    void removeComponent(int index);

    QCoro::Task<> pickProduct();
    QCoro::Task<> _addItem();
    QCoro::Task<> _submit();

private:
    void rebuildComponents();

    ProviderContainer& m_container;
    std::optional<qint64> m_productId;
    QJsonArray m_components;
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    RepeatKey m_key;
    QPushButton* m_product = nullptr;
    QLineEdit* m_yield = nullptr;
    QPushButton* m_add = nullptr;
    QVBoxLayout* m_componentList = nullptr;
    QPushButton* m_save = nullptr;
};

// A new raw or semi-finished material in the catalogue (stored locally first, then posted).
class CreateMaterialSheet : public QWidget {
    Q_OBJECT
public:
    explicit CreateMaterialSheet(ProviderContainer& container, QWidget* parent = nullptr);
    ~CreateMaterialSheet() override;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* skuField() const { return m_sku; }
    QLineEdit* costField() const { return m_cost; }
    QPushButton* createButton() const { return m_create; }
    const QString& productType() const { return m_type; }
    void chooseType(const QString& type);

    QCoro::Task<> submit();

Q_SIGNALS:
    void created(const product::Product& product);

private:
    ProviderContainer& m_container;
    QString m_type = QStringLiteral("raw_material");
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLineEdit* m_name = nullptr;
    QLineEdit* m_sku = nullptr;
    QLineEdit* m_cost = nullptr;
    QPushButton* m_raw = nullptr;
    QPushButton* m_semi = nullptr;
    QPushButton* m_create = nullptr;
};

// Adds to, takes from or sets a material's stock in one branch, with a note.
class AdjustStockDialog : public QWidget {
    Q_OBJECT
public:
    // `current` is none when the branch's stock could not be read.
    AdjustStockDialog(ProviderContainer& container, product::Product material, qint64 branchId,
                      std::optional<double> current, QWidget* parent = nullptr);
    ~AdjustStockDialog() override;

    const QString& action() const { return m_action; }
    void chooseAction(const QString& action);
    QLineEdit* quantityField() const { return m_quantity; }
    QLineEdit* noteField() const { return m_note; }
    QPushButton* confirmButton() const { return m_confirm; }
    QString currentText() const;
    QString projectedText() const;
    bool projectedIsNegative() const;

    QCoro::Task<> submit();

Q_SIGNALS:
    // The stock may have changed: after a success, and after a failure whose answer may have been lost.
    void adjusted();

private:
    void refresh();

    ProviderContainer& m_container;
    product::Product m_material;
    qint64 m_branchId;
    std::optional<double> m_current;
    QString m_action = QStringLiteral("add");
    bool m_busy = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // A repeat of the same change after a lost answer goes under the same key.
    RepeatKey m_key;
    QList<QPushButton*> m_actions;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_note = nullptr;
    QLabel* m_currentLabel = nullptr;
    QLabel* m_projected = nullptr;
    QPushButton* m_confirm = nullptr;
};

// A real number with at least one decimal (0 -> "0.0", 12.5 -> "12.5").
QString productionDecimal(double value);
// Shown in place of a stock figure that could not be read.
QString productionUnknown();
