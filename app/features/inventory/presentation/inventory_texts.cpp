/*
 * Holds the stock screens' texts in English and Indonesian and gives the one function that reads
 * them. A screen passes a key to inventoryText, which asks the current AppLocalizations for the
 * text rather than searching the table itself. The key is the only link between a screen and its
 * row, so the two must be changed together.
 */
#include "features/inventory/presentation/inventory_texts.h"

#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text, in that order. Both texts of a row
// carry the same %1, since the caller fills whichever one it gets: "invLeft" with 5 reads "5 Left"
// or "Sisa 5". Long texts are split into adjacent literals that the compiler joins with nothing
// between them, so the space before a closing quote has to stay. Similar keys are not
// interchangeable: "invTypeRaw" is the plural "Raw Materials", "invBadgeRaw" the singular "Raw
// Material".
const L10nTable inventoryTexts({
    // Product picker
    {"invPickerTitle", "Search Product", "Cari Produk"},
    {"invPickerSubtitle", "Select items to add to your list", "Select items to add to your list"},
    {"invSearchHint", "Search Product or SKU", "Cari Produk atau SKU"},
    {"invAll", "All", "Semua"},
    {"invNoProducts", "No products found", "Produk tidak ditemukan"},
    {"invUnits", "%1 Units", "%1 Unit"},
    {"invClose", "Close", "Tutup"},
    {"invLoading", "Loading", "Memuat"},
    // Stock screen
    {"invScreenTitle", "Stock Management", "Manajemen Stok"},
    {"invBranch", "Branch", "Cabang"},
    {"invHowItWorks", "How it works", "Bagaimana cara kerjanya"},
    {"invQuickActions", "Quick Actions", "Aksi Cepat"},
    {"invSuppliers", "Suppliers", "Pemasok"},
    {"invStockTransfers", "Stock Transfers", "Transfer Stok"},
    {"invPurchaseReceipt", "Purchase Receipt", "Penerimaan Pembelian"},
    {"invProduction", "Production", "Produksi"},
    {"invGoodsRequisitions", "Goods Requisitions", "Permintaan Barang"},
    {"invImportBalance", "Impor Saldo", "Impor Saldo"},
    {"invExportStock", "Ekspor Stok", "Ekspor Stok"},
    {"invOnlyManagers", "Only owners and managers can adjust stock manually",
     "Hanya owner dan manager yang dapat menyesuaikan stok secara manual"},
    {"invSelectBranch", "Select a branch first", "Pilih cabang terlebih dahulu"},
    {"invNotAvailable", "This screen is not available yet", "Layar ini belum tersedia"},
    {"invErrorLoading", "Error loading %1", "Gagal memuat %1"},
    {"invTypeAll", "All", "All"},
    {"invTypeRaw", "Raw Materials", "Raw Materials"},
    {"invTypeFinished", "Finished Goods", "Finished Goods"},
    {"invTypeSemi", "Semi-Finished", "Semi-Finished"},
    {"invBadgeRaw", "Raw Material", "Bahan Baku"},
    {"invBadgeSemi", "Semi-Finished", "Setengah Jadi"},
    {"invBadgeFinished", "Finished Good", "Produk Jadi"},
    {"invUnlimited", "Unlimited", "Tak Terbatas"},
    {"invOutOfStock", "Out of Stock", "Stok Habis"},
    {"invLeft", "%1 Left", "Sisa %1"},
    {"invUnlimitedStock", "This product has unlimited stock.", "Produk ini memiliki stok tidak terbatas."},
    {"invStockList", "Stock list", "Daftar stok"},
    {"invExported", "Stok diekspor ke: %1", "Stok diekspor ke: %1"},
    {"invExportFailed", "Failed to export stock: %1", "Gagal mengekspor stok: %1"},
    {"invExportNotOpened", "No application opens %1", "Tidak ada aplikasi yang membuka %1"},
    // Stock update sheet
    {"invUpdateStock", "Update Stock", "Perbarui Stok"},
    {"invActionAdd", "Add", "Tambah"},
    {"invActionRemove", "Remove", "Hapus"},
    {"invActionSet", "Set", "Atur"},
    {"invQuantity", "Quantity", "Jumlah"},
    {"invCurrent", "Current: %1", "Saat ini: %1"},
    {"invNew", "New: %1", "Baru: %1"},
    {"invCancel", "Cancel", "Batal"},
    {"invConfirm", "Confirm", "Konfirmasi"},
    {"invInvalidQuantity", "Invalid Quantity", "Jumlah Tidak Valid"},
    {"invStockUpdated", "Stock Updated", "Stok Diperbarui"},
    // Flow guide
    {"invGuideTitle", "Inventory Flow Guide", "Panduan Alur Inventaris"},
    {"invGuideStep1Title", "1. Procurement", "1. Pengadaan"},
    {"invGuideStep1Text",
     "Add suppliers and record Purchase Receipts when stock arrives. System recalculates Average Cost (COGS) "
     "automatically.",
     "Tambah pemasok dan catat Penerimaan Pembelian saat stok tiba. Sistem menghitung ulang Biaya Rata-rata (COGS) "
     "secara otomatis."},
    {"invGuideStep2Title", "2. Distribution", "2. Distribusi"},
    {"invGuideStep2Text", "Move stock between branches using Stock Transfers or request items via Goods Requisitions.",
     "Pindahkan stok antar cabang menggunakan Transfer Stok atau minta item melalui Permintaan Barang."},
    {"invGuideStep3Title", "3. Manufacturing", "3. Manufaktur"},
    {"invGuideStep3Text",
     "Define Bill of Materials (recipes) and use Production Orders to convert raw materials into finished products.",
     "Tentukan Bill of Materials (resep) dan gunakan Pesanan Produksi untuk mengubah bahan baku menjadi produk jadi."},
    {"invGuideStep4Title", "4. Sales & Auditing", "4. Penjualan & Audit"},
    {"invGuideStep4Text",
     "Sell products via POS to automatically deduct stock. Review Stock Movement logs for full accountability.",
     "Jual produk melalui POS untuk memotong stok secara otomatis. Tinjau log pergerakan stok untuk "
     "pertanggungjawaban penuh."},
});

} // namespace

// The key must match a row's first column letter for letter; it is a plain string, so the compiler
// does not catch a misspelt one. There is no parameter for a value, so for a text with %1 the
// caller puts the value in afterwards.
QString inventoryText(const char* key)
{
    // The current localization is asked on every call and nothing is cached here. The result is a
    // QString of its own, so a label that was given one keeps the old wording after a language
    // change until its text is set again.
    return AppLocalizations::current().text(key);
}
