#pragma once

#include <QFont>
#include <QString>

#include <optional>

class AppLocalizations;

// Texts the transaction list, its export and the details share.
namespace order_texts {

// The first eight characters of a transaction id (all of a shorter one), upper-cased.
QString shortTransactionId(const QString& transactionId);
// "Dine In" / "Take Away", in a laundry "Drop Off" / "Pick Up".
QString orderTypeLabel(const QString& orderType, bool laundry, const AppLocalizations& l10n);
// A quantity with at least one digit after the point: 2 reads "2.0", 1.5 reads "1.5".
QString decimalText(double value);

// Why an order with a gateway invoice is not paid another way now: its invoice was paid meanwhile
// (no `error`), or it could not be closed (`error`).
QString invoiceNotClosed(const QString& transactionId, const std::optional<QString>& error);

// The font `by` points larger (smaller when negative), whether it is sized in points or pixels.
QFont grown(QFont font, qreal by);

} // namespace order_texts
