#pragma once

#include <QDate>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QWidget;

struct DateRangePickerOptions {
    QString title;
    QString fromLabel;
    QString toLabel;
    QString confirmText;
    QString cancelText;
    QDate firstDate;
    QDate lastDate;
};

// Asks for a range of two local dates between firstDate and lastDate; nothing when cancelled.
// A range picked backwards comes back in order. The dialog is named "dateRangeDialog", its two
// fields "rangeFrom" and "rangeTo".
QCoro::Task<std::optional<std::pair<QDate, QDate>>> showDateRangePicker(QWidget* parent, DateRangePickerOptions options);
