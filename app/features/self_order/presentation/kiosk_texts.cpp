/*
 * Holds the kiosk's wording in two languages and hands out single texts by key. The entries live
 * in one static table, each with a key, the English text and the Indonesian text, and kioskText()
 * asks the current AppLocalizations object for a key. The lookup does not name the table, so the
 * two halves are tied together by the key strings alone. Screens fetch a text when they build or
 * update a widget and fill in its placeholders themselves.
 */
#include "features/self_order/presentation/kiosk_texts.h"

#include "features/order/presentation/order_texts.h"
#include "l10n/app_localizations.h"

namespace {

// Column order matters: key, English, Indonesian. Both languages of an entry must carry the same
// placeholders, because one call fills whichever is chosen: the interrupted-payment texts take the
// order number as %1 and the total as %2. Some texts are fragments whose spaces count: " items" is
// put after a number, giving "3 items", and "Expires in: " is put before the clock, giving
// "Expires in: 4:07". The text of kioskAllMenu is also compared with category labels to mean "no
// filter", so a category must not bear the same name.
const L10nTable kioskTexts({
    // Screen and header
    {"kioskTitle", "Self Order Kiosk", "Kiosk Mandiri"},
    {"kioskAllMenu", "All Menu", "Semua Menu"},
    {"kioskExitTooltip", "Exit Kiosk Mode", "Keluar Mode Kios"},
    {"kioskOrderPlaced", "Order Placed Successfully!", "Pesanan Berhasil Dibuat!"},
    {"kioskSoldOut", "SOLD OUT", "HABIS"},
    {"kioskOrderAtCashier", "Please order at Cashier for this item", "Silakan pesan di Kasir untuk item ini"},
    {"kioskMyOrder", "My Order", "Pesanan Saya"},
    {"kioskItems", " items", " items"},
    {"kioskViewCart", "View Cart", "Lihat Keranjang"},
    {"kioskLoading", "Loading menu", "Memuat menu"},
    {"kioskTenants", "Tenants", "Tenant"},
    {"kioskCategories", "Categories", "Kategori"},
    {"kioskMenu", "Menu", "Menu"},
    // Grid and cart panel
    {"kioskNoProducts", "No products available", "Tidak ada produk tersedia"},
    {"kioskClear", "Clear", "Hapus"},
    {"kioskCartEmpty", "Your cart is empty", "Keranjang Anda kosong"},
    {"kioskCartEmptyHint", "Start adding items from the menu", "Mulai tambahkan item dari menu"},
    {"kioskTotalAmount", "Total Amount", "Total Pembayaran"},
    {"kioskCheckout", "Checkout", "Selesaikan Pembayaran"},
    {"kioskCartLines", "Order lines", "Daftar pesanan"},
    // Exit check
    {"kioskExitLabel", "Exit Kiosk", "Keluar Kios"},
    {"kioskSecurityCheck", "Security Check", "Pemeriksaan Keamanan"},
    {"kioskExitMessage", "Please enter the password of the signed-in account to disable kiosk mode.",
     "Masukkan kata sandi akun yang sedang masuk untuk menonaktifkan mode kios."},
    {"kioskPassword", "Password", "Kata sandi"},
    {"kioskTwoFactorCode", "Two-factor code", "Kode dua faktor"},
    {"kioskTwoFactorHint", "Enter the 6-digit code from your authenticator app.",
     "Masukkan 6 digit kode dari aplikasi autentikator Anda."},
    {"kioskCancel", "Cancel", "Batal"},
    {"kioskConfirmExit", "Confirm Exit", "Konfirmasi Keluar"},
    {"kioskIncorrectPassword", "Incorrect Password", "Kata Sandi Salah"},
    {"kioskWrongCode", "Incorrect code", "Kode salah"},
    // Checkout
    {"kioskReviewOrder", "Review Order", "Tinjau Pesanan"},
    {"kioskItemsInCart", " items in cart", " item di keranjang"},
    {"kioskDiningPreference", "Dining Preference", "Dining Preference"},
    {"kioskDineIn", "Dine In", "Makan di Tempat"},
    {"kioskTakeAway", "Take Away", "Bawa Pulang"},
    {"kioskFloor", "Floor", "Lantai"},
    {"kioskAllFloors", "All Floors", "Semua Lantai"},
    {"kioskChooseTable", "Choose Table", "Pilih Meja"},
    {"kioskSelectTable", "Select a table (Optional)", "Pilih meja (Opsional)"},
    {"kioskPaymentMethod", "Payment Method", "Payment Method"},
    {"kioskPayAtCashier", "Please pay at the cashier after placing your order.",
     "Silakan bayar di kasir setelah melakukan pemesanan."},
    {"kioskPayOnline", "Online Payment (QRIS)", "Online Payment (QRIS)"},
    {"kioskPlaceOrder", "Place Order", "Pesan Sekarang"},
    {"kioskClose", "Close", "Tutup"},
    {"kioskOfflineReceived", "Your order %1 has been received. Please pay at the cashier.",
     "Pesanan Anda %1 sudah diterima. Silakan bayar di kasir."},
    {"kioskOrderKept", "Your order is saved. Pay again or choose to pay at the cashier.",
     "Pesanan Anda tersimpan. Bayar lagi atau pilih bayar di kasir."},
    // QRIS
    {"kioskScanToPay", "Scan to Pay", "Scan to Pay"},
    {"kioskWaitingPayment", "Waiting for payment...", "Waiting for payment..."},
    {"kioskExpiresIn", "Expires in: ", "Expires in: "},
    {"kioskPaymentSuccessful", "Payment Successful", "Pembayaran Berhasil"},
    {"kioskOrderProcessing", "Order being processed...", "Pesanan Anda sedang diproses dan dikirim ke dapur."},
    {"kioskQrName", "QRIS payment code", "Kode pembayaran QRIS"},
    // Cashier's search
    {"kioskSearchTitle", "Pending Orders", "Pesanan Tertunda"},
    {"kioskNoActiveOrders", "No active orders", "Tidak ada pesanan aktif"},
    {"kioskRetry", "Retry", "Coba Lagi"},
    {"kioskSearchClearName", "Clear search", "Hapus pencarian"},
    // Idle reset
    {"kioskIdleTitle", "Are you still there?", "Masih di sana?"},
    {"kioskIdleMessage", "Touch the screen to keep your order. In %1 seconds the kiosk starts over.",
     "Sentuh layar untuk melanjutkan pesanan Anda. Dalam %1 detik kios akan kembali ke awal."},
    {"kioskIdleStay", "I'm still here", "Saya masih di sini"},
    // A QRIS wait cut off by a stop of the kiosk
    {"kioskInterruptedPaid", "The kiosk stopped while order %1 (%2) waited for its QRIS payment: it has been paid.",
     "Kios berhenti saat pesanan %1 (%2) menunggu pembayaran QRIS: pesanan itu sudah dibayar."},
    {"kioskInterruptedUnpaid",
     "The kiosk stopped while order %1 (%2) waited for its QRIS payment: it is not paid and waits at the cashier.",
     "Kios berhenti saat pesanan %1 (%2) menunggu pembayaran QRIS: pesanan belum dibayar dan menunggu di kasir."},
    {"kioskInterruptedUnknown",
     "The kiosk stopped while order %1 (%2) waited for its QRIS payment; its status cannot be checked now.",
     "Kios berhenti saat pesanan %1 (%2) menunggu pembayaran QRIS; statusnya belum dapat diperiksa."},
    {"kioskOk", "OK", "OK"},
    {"kioskNoInvoiceUrl", "The payment page could not be created.", "Halaman pembayaran tidak dapat dibuat."},
});

} // namespace

// Returns the text by value with its placeholders unfilled, so a caller can chain arg() on it.
// Keys are plain strings resolved at run time: a misspelled key still compiles, and renaming one
// means changing the table and its callers together. A widget that was given a text keeps that
// wording until its owner sets it again.
QString kioskText(const char* key)
{
    // The current localization object is asked anew on each call and nothing is stored here, so
    // this function holds no text of its own that could go stale.
    return AppLocalizations::current().text(key);
}

