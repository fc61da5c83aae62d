#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/network/repeat_key.h"
#include "features/product/models/product.h"

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Asks for a day (today up to a year ahead) and then a time of day; none when either is
// cancelled or `context` is gone meanwhile. Seconds are 0; a time already past today is kept.
QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context);

// Changes the price of one or more products at once or at a chosen local time. Accepted (the
// administration screen's "true") once the server took the change; a failed save keeps the entries.
class ChangePriceDialog : public QDialog {
    Q_OBJECT
public:
    ChangePriceDialog(ProviderContainer& container, QList<product::Product> products, QWidget* parent = nullptr);
    ChangePriceDialog(ProviderContainer& container, product::Product product, QWidget* parent = nullptr);
    ~ChangePriceDialog() override;

    const QList<product::Product>& products() const { return m_targetProducts; }
    QLineEdit* priceField() const { return m_priceField; }
    QPushButton* instantTile() const { return m_instantTile; }
    QPushButton* scheduledTile() const { return m_scheduledTile; }
    QPushButton* effectiveTile() const { return m_effectiveTile; }
    QPushButton* saveButton() const { return m_saveButton; }
    bool isScheduled() const { return m_scheduled; }
    const std::optional<QDateTime>& effectiveTime() const { return m_effectiveTime; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> _submit();
    QCoro::Task<> _pickEffectiveTime();

private:
    void build();
    void setScheduled(bool scheduled);
    void refreshEffectiveTile();
    void setBusy(bool busy);

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_containerAlive;
    QList<product::Product> m_targetProducts;
    QLineEdit* m_priceField = nullptr;
    QPushButton* m_instantTile = nullptr;
    QPushButton* m_scheduledTile = nullptr;
    QWidget* m_effectiveBox = nullptr;
    QPushButton* m_effectiveTile = nullptr;
    QPushButton* m_saveButton = nullptr;
    bool m_scheduled = false;
    std::optional<QDateTime> m_effectiveTime;
    bool m_busy = false;
    // The change pressed again after a lost answer goes under the same key.
    RepeatKey m_key;
};
