#pragma once

// Between a tapped or scanned product and its line in the cart: the unit sheet when the product
// has units, then the price prompt (open-price products) or the serial and batch sheet (tracked
// products), the call into the cart and the confirmation. Each add is one pass; after every wait
// the flow goes on only while its screen is still shown.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/database/app_database.g.h"
#include "features/product/models/product.h"

class ProviderContainer;
class QDialog;
class QLineEdit;
class QWidget;

// The price prompt of open-price products: the product's name as title, "Price" over an amount
// field (prefix "Rp ", grouped as typed), "Cancel" and "Add". "Add" with no digits or a price not
// above 0 does nothing.
class OpenPriceDialog;

class AddToCartFlow : public QObject {
    Q_OBJECT
public:
    // `screen`: where sheets, dialogs and message bars are shown; the flow stops once it is gone.
    AddToCartFlow(ProviderContainer& container, QWidget* screen);

    QCoro::Task<> _handleAddToCart(product::Product product);
    QCoro::Task<> _proceedWithTracking(product::Product product, std::optional<ProductUnit> selectedUnit);
    QCoro::Task<> _promptOpenPrice(product::Product product, std::optional<ProductUnit> selectedUnit);
    QCoro::Task<> _showSelectionDialog(product::Product product, QList<product::SerialBatchInfo> entries,
                                       std::optional<ProductUnit> selectedUnit);
    void _showAddedSnackBar(const product::Product& product);

    // The branch whose serials and batches a product is sold from: the product's own, else the
    // signed-in user's, else 0.
    static qint64 trackingBranchOf(const product::Product& product, std::optional<qint64> userBranchId);

    // The tracking look-up's progress dialog while it is open (null otherwise).
    QDialog* progressDialog() const { return m_progress; }

Q_SIGNALS:
    // One pass ended (added or not): the screen takes the keyboard focus back.
    void passFinished();

private:
    bool screenShown() const;
    // While a sale is being paid, or a loaded kiosk order is in the cart, nothing is added: the
    // refusal is said, and the pass ends.
    bool refusedWhilePaid(const product::Product& product);
    QCoro::Task<> addLine(product::Product product, std::optional<ProductUnit> unit,
                          std::optional<QString> serialNumber, std::optional<QString> batchNumber,
                          std::optional<double> overridePrice);

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    QPointer<QDialog> m_progress;
};

class OpenPriceDialog : public QObject {
    Q_OBJECT
public:
    // Resolves to the typed price once "Add" accepted it; none when cancelled.
    static QCoro::Task<std::optional<double>> ask(QWidget* parent, const QString& productName);
    // The price the field's text gives by the shared amount reading; none when it does not read or
    // is not above 0.
    static std::optional<double> priceOf(const QString& text);
};
