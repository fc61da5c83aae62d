#pragma once

#include <QString>

#include "features/order/presentation/order_texts.h"

// The order number customers see, on the kiosk ticket and on the order status board alike:
// "#" and the first 8 characters of the transaction id in upper case.
inline QString orderNumberText(const QString& transactionId)
{
    return QStringLiteral("#") + order_texts::shortTransactionId(transactionId);
}
