#pragma once

#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// A batch number and an optional expiry date for one receipt line.
class BatchInputSheet : public QWidget {
    Q_OBJECT
public:
    BatchInputSheet(ProviderContainer& container, std::optional<QString> batchNumber, std::optional<QDate> expiryDate,
                    QWidget* anchor, QWidget* parent = nullptr);

    QLineEdit* batchField() const { return m_batch; }
    QPushButton* dateBox() const { return m_dateBox; }
    QToolButton* scanButton() const { return m_scan; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* saveButton() const { return m_save; }
    std::optional<QDate> expiryDate() const { return m_expiry; }
    void setExpiryDate(const QDate& date);

    // The days the date picker offers, from today (local).
    static QDate firstPickableDay(const QDate& today) { return today.addDays(-365); }
    static QDate lastPickableDay(const QDate& today) { return today.addDays(3650); }

    QCoro::Task<void> pickDate();
    QCoro::Task<void> scanBatch();

Q_SIGNALS:
    void datePickerOpened(QWidget* picker);

private:
    ProviderContainer& m_container;
    QPointer<QWidget> m_anchor;
    QLineEdit* m_batch = nullptr;
    QPushButton* m_dateBox = nullptr;
    QToolButton* m_scan = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    std::optional<QDate> m_expiry;
};

// Shows the sheet; on Save calls `onSaved` with the batch number as typed and the date or none;
// any other way of closing calls nothing.
QCoro::Task<void> showBatchInputSheet(ProviderContainer& container, QWidget* anchor, std::optional<QString> batchNumber,
                                      std::optional<QDate> expiryDate,
                                      std::function<void(const QString&, const std::optional<QDate>&)> onSaved);
