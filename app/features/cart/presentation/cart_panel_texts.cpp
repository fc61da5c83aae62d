/*
 * Holds the cart panel's wording in English and Indonesian and builds the rows for its tax and
 * service charges. The texts sit in one constant table, and the two cartPanelText overloads find
 * them by key, either in the current localizations or in ones the caller passes. cartChargeRows
 * takes its amounts from the fee map and its percentages from the user's effective fees, so a
 * label and its amount come from two sources that have to describe the same store. Callers paste
 * the texts together with numbers and names, so spaces at their ends and %1 marks are part of the
 * contract.
 */
#include "features/cart/presentation/cart_panel_texts.h"

#include <cmath>

#include "l10n/app_localizations.h"
#include "core/utils/currency_formatter.h"
#include "features/auth/models/user.h"
#include "features/branch/data/effective_settings.h"
#include "features/cart/data/cart_fees.h"

namespace {

// A row is key, English text, Indonesian text. Texts such as " items" or "Customer " are
// fragments: 3 and " items" make "3 items", so trimming the space would join the words. A text
// with %1 is completed by the caller through arg(), and both languages have to keep the mark or
// the value is lost.
const L10nTable cartPanelTexts({
    {"cartCurrentOrder", "Current Order", "Pesanan Saat Ini"},
    {"cartItemsSuffix", " items", " item"},
    {"cartKioskSearch", "Search Kiosk Orders", "Search Kiosk Orders"},
    {"cartPendingOrders", "Pending Orders", "Pesanan Tertunda"},
    {"cartClear", "Clear Cart", "Hapus Keranjang"},
    {"cartHold", "Hold Order", "Tahan Pesanan"},
    {"cartEmpty", "Your cart is empty", "Keranjang Anda kosong"},
    {"cartEmptyHint", "Add items from the menu", "Tambahkan item dari menu"},
    {"cartResumePending", "Resume Pending", "Lanjutkan Tertunda"},
    {"cartDineIn", "Dine In", "Makan di Tempat"},
    {"cartTakeAway", "Take Away", "Bawa Pulang"},
    {"cartDropOff", "Drop Off", "Drop Off / Antar"},
    {"cartPickUp", "Pick Up", "Pick Up / Ambil"},
    {"cartSelectTable", "Select Table", "Pilih Meja"},
    {"cartCustomerHint", "Cari Nama / Telp / ID...", "Cari Nama / Telp / ID..."},
    {"cartCustomerSearch", "Customer search", "Cari pelanggan"},
    {"cartCustomerChoose", "Choose customer", "Pilih pelanggan"},
    {"cartCustomerRemove", "Remove customer", "Hapus pelanggan"},
    {"cartCustomerSelectedBefore", "Customer ", "Customer "},
    {"cartCustomerSelectedAfter", " selected", " selected"},
    {"cartUseBalanceOff", "Pakai Saldo?", "Pakai Saldo?"},
    {"cartUseBalanceOn", "Pakai Saldo: ", "Pakai Saldo: "},
    {"cartBalanceAmount", "Jumlah", "Jumlah"},
    {"cartBalanceLine", "Saldo: ", "Saldo: "},
    {"cartBalanceUnsent", " (%1 in sales not yet uploaded)", " (%1 di penjualan belum terkirim)"},
    {"cartPointsLine", " • Poin: ", " • Poin: "},
    {"cartWholesale", "Wholesale", "Wholesale"},
    {"cartAddNote", "Add Note", "Tambah Catatan"},
    {"cartDecrease", "Decrease quantity", "Kurangi jumlah"},
    {"cartIncrease", "Increase quantity", "Tambah jumlah"},
    {"cartSerialOneItem", "A serial-numbered item is sold one per line; scan the next serial for another", "Barang bernomor seri dijual satu per baris; pindai nomor seri berikutnya untuk menambah"},
    {"cartEditQuantity", "Edit quantity", "Ubah jumlah"},
    {"cartRemoveLine", "Remove item", "Hapus item"},
    {"cartEnterWeight", "Enter Weight", "Masukkan Berat"},
    {"cartEnterQuantity", "Enter Quantity", "Masukkan Kuantitas"},
    {"cartChooseUnit", "Pilih Satuan:", "Pilih Satuan:"},
    {"cartCancel", "Cancel", "Batal"},
    {"cartSave", "Save", "Simpan"},
    {"cartQuantityInvalid", "Enter a quantity above 0.", "Masukkan jumlah lebih dari 0."},
    {"cartNotes", "Notes", "Catatan"},
    {"cartClearMessage", "Are you sure you want to remove all items from the cart?",
     "Apakah Anda yakin ingin menghapus semua item dari keranjang?"},
    {"cartClearConfirm", "Clear", "Hapus"},
    {"cartHoldPrompt", "Enter Reference Name", "Masukkan Nama Referensi"},
    {"cartHoldDefault", "Order #", "Pesanan #"},
    {"cartHeld", "Order held successfully", "Pesanan berhasil ditahan"},
    {"cartResumed", "Order resumed", "Pesanan dilanjutkan"},
    {"cartResumedNewPrices", "Order resumed at today's prices; changed since it was held: %1",
     "Pesanan dilanjutkan dengan harga terbaru; berubah sejak ditahan: %1"},
    {"cartResumeOtherBranch", "This order was held at %1 and can only be resumed in that branch.",
     "Pesanan ini ditahan di %1 dan hanya dapat dilanjutkan di cabang itu."},
    {"cartHeldBranch", "branch #%1", "cabang #%1"},
    {"cartResumeTitle", "Replace the current cart?", "Ganti keranjang saat ini?"},
    {"cartResumeMessage", "The items in the cart will be replaced by the held order.",
     "Item di keranjang akan diganti dengan pesanan yang ditahan."},
    {"cartResumeConfirm", "Replace", "Ganti"},
    {"cartChoosePromo", "Pilih Promo", "Pilih Promo"},
    {"cartPromoApplied", "Promo diterapkan", "Promo diterapkan"},
    {"cartRemovePromo", "Remove promotion", "Hapus promo"},
    {"cartAmount", "Amount", "Jumlah"},
    {"cartRemaining", "Remaining", "Sisa"},
    {"cartRemoveRow", "Remove payment", "Hapus pembayaran"},
    {"cartSplit", "Split", "Split"},
    {"cartAddPayment", "Add Another Payment", "Tambah Pembayaran Lain"},
    {"cartAllMethodsUsed", "All available payment methods are already in use.",
     "Semua metode pembayaran yang tersedia sudah digunakan."},
    {"cartTotalPaid", "Total Paid", "Total Dibayar"},
    {"cartPaidBalance", "(Saldo: ", "(Saldo: "},
    {"cartSubtotal", "Subtotal", "Subtotal"},
    {"cartMemberDiscount", "Diskon Membership", "Diskon Membership"},
    {"cartPromoDiscount", "Diskon Promo", "Diskon Promo"},
    {"cartServiceFee", "Service Fee", "Biaya Layanan"},
    {"cartRounding", "Pembulatan", "Pembulatan"},
    {"cartTotal", "Total", "Total"},
    {"cartCheckout", "Checkout", "Selesaikan Pembayaran"},
    {"cartPayRest", "Bayar Sisa: ", "Bayar Sisa: "},
});

} // namespace

// The language is read at the moment of the call. The returned string is plain text, so a label
// that was set once keeps its words until it is set again.
QString cartPanelText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// For a caller that already holds localizations: the text follows those, even where the current
// ones differ.
QString cartPanelText(const AppLocalizations& l10n, const char* key)
{
    return l10n.text(key);
}

// Rows come in the fixed order PPN, PB1, service fee, and the list is empty when no charge is
// above 0; the panel then leaves out the divider as well.
QList<CartChargeRow> cartChargeRows(const CartFees& fees, const std::optional<User>& user)
{
    // Without a user the rates are the defaults of EffectiveFees, while the amounts still come
    // from the fee map.
    const EffectiveFees rates = user ? effectiveFees(*user) : EffectiveFees{};
    // The rate charged as written in Indonesian: 11.5 shows "11,5", never rounded to another rate.
    const auto rateText = [](double rate) {
        // Two fixed decimals guarantee a point in the text, and the trimming below depends on it.
        QString text = QString::number(rate, 'f', 2);
        // The loop stops at the point, so zeros of the whole part survive: 10 gives "10.00", then
        // "10.", and not "1".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        // A whole rate has lost its decimals by now and would end in a bare point: "10." becomes
        // "10".
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        // The comma is put in last, because the trimming above looks for a point.
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    };
    QList<CartChargeRow> rows;
    if (fees.taxPpn > 0)
        rows.append({QStringLiteral("summaryPpn"), QStringLiteral("PPN (%1%)").arg(rateText(rates.taxPpn)), fees.taxPpn});
    if (fees.taxPb1 > 0)
        rows.append({QStringLiteral("summaryPb1"), QStringLiteral("PB1 (%1%)").arg(rateText(rates.taxPb1)), fees.taxPb1});
    // The service fee carries no percentage in its label, unlike the two taxes.
    if (fees.serviceFee > 0)
        rows.append({QStringLiteral("summaryServiceFee"), cartPanelText("cartServiceFee"), fees.serviceFee});
    return rows;
}
