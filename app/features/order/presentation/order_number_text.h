#pragma once

#include <QString>

#include "features/order/presentation/order_texts.h"

// The order number customers see, on the kiosk ticket and on the order status board alike:
// "#" and the first 8 characters of the transaction id in upper case.
// A sale still only on this till ("LOCAL-" and its row number) shows whole: cut to 8 characters,
// row 123 would read as row 12.
inline QString orderNumberText(const QString& transactionId)
{
    if (transactionId.startsWith(QLatin1String("LOCAL-")))
        return QStringLiteral("#") + transactionId;
    return QStringLiteral("#") + order_texts::shortTransactionId(transactionId);
}
