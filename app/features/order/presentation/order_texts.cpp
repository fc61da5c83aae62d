/*
 * Turns order data into text for display, with wording looked up through the localizations, and
 * adjusts font sizes. The functions share no changing state and can be called in any order.
 */
#include "features/order/presentation/order_texts.h"

#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"

namespace {

const L10nTable orderTypeTexts({
    {"order_type_drop_off", "Drop Off", "Drop Off / Antar"},
    {"order_type_pick_up", "Pick Up", "Pick Up / Ambil"},
    {"order_type_dine_in", "Dine In", "Makan di Tempat"},
    {"order_type_take_away", "Take Away", "Bawa Pulang"},
});

const L10nTable invoiceCloseTexts({
    {"orderInvoicePaid",
     "The QRIS invoice of order #%1 has been paid meanwhile. Nothing was charged now; check the payment before taking another.",
     "Tagihan QRIS pesanan #%1 ternyata sudah dibayar. Belum ada yang ditagih sekarang; periksa pembayaran itu sebelum menagih lagi."},
    {"orderInvoiceOpen", "The open QRIS invoice of order #%1 could not be closed: %2. Nothing was charged now; try again.",
     "Tagihan QRIS yang masih terbuka untuk pesanan #%1 tidak dapat ditutup: %2. Belum ada yang ditagih; coba lagi."},
});

} // namespace

namespace order_texts {

QString invoiceNotClosed(const QString& transactionId, const std::optional<QString>& error)
{
    const AppLocalizations& l10n = AppLocalizations::current();
    // Both values are filled in by one call, so a "%1" inside the error text is not taken for a
    // placeholder.
    return error ? l10n.text("orderInvoiceOpen").arg(transactionId, *error)
                 : l10n.text("orderInvoicePaid").arg(transactionId);
}

QString shortTransactionId(const QString& transactionId)
{
    return transactionId.left(8).toUpper();
}

QString orderTypeLabel(const QString& orderType, bool laundry, const AppLocalizations& l10n)
{
    // Any type other than "dine_in" falls to the second label of its pair.
    const bool dineIn = orderType == QLatin1String("dine_in");
    if (laundry)
        return l10n.text(dineIn ? "order_type_drop_off" : "order_type_pick_up");
    return l10n.text(dineIn ? "order_type_dine_in" : "order_type_take_away");
}

QString decimalText(double value)
{
    // The cast to qint64 is limited to whole values below 1e15; other values keep 15 significant
    // digits.
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', 15);
}

QFont grown(QFont font, qreal by)
{
    // A font has either a point or a pixel size, the other being -1. Three points count as four
    // pixels, and the floors of 6 points and 8 pixels keep shrunken text readable.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() + by));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(8, font.pixelSize() + qRound(by * 4 / 3)));
    return font;
}

} // namespace order_texts
