/*
 * Holds the selling screen's wording in two languages and looks it up by key. The table is a
 * file-local constant that no code here reads by name: sellText asks AppLocalizations for the key,
 * so the table takes effect only through its constructor, which runs during static initialisation.
 * Sheet titles, shortcuts and messages share this one set of keys.
 */
#include "features/cart/presentation/selling/selling_texts.h"

#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text. Callers pass the key as a plain
// string, so the compiler does not catch a renamed or mistyped one. Both texts of a row carry the
// same placeholders, such as %1, and must go on doing so, or a value would be lost in one
// language. Spaces at an edge belong to the text because callers join pieces: "Factor: " before a
// factor of 12 gives "Factor: 12.0", and " Left" after a quantity of 5 gives "5.0 Left".
const L10nTable sellingTexts({
    // Screen
    {"sellProductsTitle", "Products", "Produk"},
    {"sellTrackingGuide", "Tracking Guide", "Panduan Pelacakan"},
    {"sellReservations", "Reservations", "Reservasi"},
    {"sellCart", "Cart", "Keranjang"},
    {"sellCartLines", "Cart, %1 lines", "Keranjang, %1 baris"},
    {"sellBackToManagement", "Back to Management", "Back to Management"},
    {"sellAll", "All", "Semua"},
    {"sellWaitingForScan", "Waiting for Scan...", "Menunggu Pemindaian..."},
    {"sellErrorPrefix", "Error: ", "Kesalahan: "},
    {"sellNoProducts", "No products found", "Produk tidak ditemukan"},
    {"sellOpenPrice", "Open Price", "Harga Terbuka"},
    {"sellSoldOut", "SOLD OUT", "HABIS"},
    {"sellProductNotFound", "Product not found: ", "Produk tidak ditemukan: "},
    {"sellBeingPaid", "A sale is being paid: %1 was not added.", "Penjualan sedang dibayar: %1 tidak ditambahkan."},
    {"sellCloseFirst", "Close the open window first: %1 was not added.",
     "Tutup dulu jendela yang terbuka: %1 tidak ditambahkan."},
    {"sellProductGrid", "Product grid", "Daftar produk"},
    {"sellCategories", "Categories", "Kategori"},
    {"sellTenants", "Tenants", "Tenant"},
    // Refresh
    {"sellPullToRefresh", "Pull to refresh", "Tarik ke bawah untuk refresh"},
    {"sellReleaseToRefresh", "Release to refresh", "Lepaskan untuk menyegarkan"},
    {"sellRefreshing", "Refreshing...", "Menyegarkan..."},
    {"sellRefreshDone", "Succeeded", "Berhasil"},
    {"sellRefreshNoMore", "No more", "Tidak ada lagi"},
    {"sellRefreshFailed", "Failed", "Gagal"},
    {"sellLastUpdated", "Last updated at %T", "Terakhir diperbarui pada %T"},
    {"sellRefresh", "Refresh", "Segarkan"},
    {"sellRefreshFailedMessage", "Failed to refresh products: ", "Gagal menyegarkan produk: "},
    {"sellRefreshSignedOut", "Sign in to refresh the products", "Masuk untuk menyegarkan produk"},
    // Shortcuts
    {"sellSearch", "Search Product", "Cari Produk"},
    {"sellPay", "Pay", "Bayar"},
    {"sellHold", "Hold", "Tahan"},
    {"sellClearCart", "Clear Cart", "Kosongkan Keranjang"},
    // Adding to the cart
    {"sellAdded", "Added %1 to cart", "Menambahkan %1 ke keranjang"},
    {"sellNoSerials", "No available serials/batches found for this product",
     "Tidak ada nomor seri/batch yang tersedia untuk produk ini"},
    {"sellPrice", "Price", "Harga"},
    {"sellPriceRequired", "Enter a price above 0", "Masukkan harga di atas 0"},
    {"sellCancel", "Cancel", "Batal"},
    {"sellAdd", "Add", "Tambah"},
    {"sellClose", "Close", "Tutup"},
    {"sellLoading", "Loading...", "Memuat..."},
    {"sellSelectUnit", "Select Unit", "Pilih Satuan"},
    {"sellFactor", "Factor: ", "Factor: "},
    {"sellSelectSerial", "Select Serial Number", "Pilih Nomor Seri"},
    {"sellSelectBatch", "Select Batch", "Pilih Batch"},
    {"sellExpiry", "Exp: ", "Exp: "},
    {"sellLeft", " Left", " Left"},
    // Tracking guide
    {"sellGuideTitle", "Serial & Batch Tracking", "Pelacakan Seri & Batch"},
    {"sellGuide1Title", "1. Setup Product", "1. Atur Produk"},
    {"sellGuide1Text",
     "Go to Product Settings > Inventory Tracking. Enable 'Track Stock' and select 'Serial Number' or 'Batch Number'.",
     "Buka Pengaturan Produk > Pelacakan Inventaris. Aktifkan 'Lacak Stok' dan pilih 'Nomor Seri' atau 'Nomor Batch'."},
    {"sellGuide2Title", "2. Receive Stock", "2. Terima Stok"},
    {"sellGuide2Text",
     "Use 'Purchase Receipts' to add stock. You must scan/enter serial numbers or batch details for each unit received.",
     "Gunakan 'Penerimaan Pembelian' untuk menambah stok. Anda harus memindai/memasukkan nomor seri atau detail batch "
     "untuk setiap unit yang diterima."},
    {"sellGuide3Title", "3. Sell (POS)", "3. Jual (POS)"},
    {"sellGuide3Text",
     "When adding to cart, a dialog will appear. Select the specific Serial Number or Batch to deduct from inventory.",
     "Saat menambahkan ke keranjang, dialog akan muncul. Pilih Nomor Seri atau Batch tertentu untuk dipotong dari "
     "inventaris."},
    {"sellGuide4Title", "4. Offline Mode", "4. Mode Offline"},
    {"sellGuide4Text",
     "Works offline! Available serials are synced locally. Sales will upload when connection is restored.",
     "Bekerja secara offline! Nomor seri yang tersedia akan disinkronkan secara lokal. Penjualan akan diunggah saat "
     "koneksi pulih."},
});

} // namespace

// The text is looked up at each call and returned as a plain QString, so a label or action that
// took it keeps that wording until it is set again. SellingShortcuts, for instance, reads its
// action texts once, in its constructor.
QString sellText(const char* key)
{
    return AppLocalizations::current().text(key);
}
