/*
 * Holds the wording of the purchasing feature in English and Indonesian and hands it out by key. A
 * row is a key, the English text and the Indonesian text, grouped by suppliers, serial and batch
 * sheets, and the purchase receipt. The table is built once as a static object; purchasingText
 * then asks the current AppLocalizations for a key, so callers neither touch the table nor choose
 * a language. Markers such as %1 leave here unfilled.
 */
#include "features/purchasing/presentation/purchasing_texts.h"

#include "l10n/app_localizations.h"

namespace {

// Both columns of a row need the same markers, because the caller fills whichever text comes back
// with the same arguments. QString::arg replaces the lowest-numbered marker first, so
// purchaseSerialCount takes the serial count and then the quantity: 2 and 3 give "Number of
// serials (2) must match quantity (3)". Keys are plain strings, so renaming one without its
// callers still compiles and shows only when the text is asked for. Sheets have their own Save and
// Close keys, so changing serialSave leaves batchSave and supplierSave as they were.
const L10nTable purchasingTexts({
    // Suppliers
    {"supplierTitle", "Suppliers", "Pemasok"},
    {"supplierAdd", "Add Supplier", "Tambah Pemasok"},
    {"supplierEdit", "Edit Supplier", "Edit Pemasok"},
    {"supplierSearch", "Search Supplier", "Cari Pemasok"},
    {"supplierNoneFound", "No suppliers found", "Tidak ada pemasok ditemukan"},
    {"supplierActive", "Active", "Aktif"},
    {"supplierInactive", "Inactive", "Tidak Aktif"},
    {"supplierEditButton", "Edit", "Edit"},
    {"supplierDeleteButton", "Delete", "Hapus"},
    {"supplierDeleteTitle", "Delete Supplier", "Hapus Pemasok"},
    {"supplierDeleteQuestion", "Are you sure you want to delete %1?", "Apakah Anda yakin ingin menghapus %1?"},
    {"supplierCancel", "Cancel", "Batal"},
    {"supplierName", "Supplier Name", "Nama Pemasok"},
    {"supplierContact", "Contact Person", "Orang yang Dapat Dihubungi"},
    {"supplierPhone", "Phone", "Telepon"},
    {"supplierEmail", "Email", "Email"},
    {"supplierAddress", "Address", "Alamat"},
    {"supplierRequired", "Required", "Wajib diisi"},
    {"supplierSave", "Save", "Simpan"},
    {"supplierClose", "Close", "Tutup"},
    {"supplierPickerSubtitle", "Select a partner to continue", "Select a partner to continue"},
    {"supplierTryAnotherName", "Try searching with a different name", "Try searching with a different name"},
    {"supplierRetry", "Retry", "Coba Lagi"},
    {"supplierLoading", "Loading suppliers", "Memuat pemasok"},
    // Serial and batch sheets
    {"serialTitle", "Enter Serial Numbers", "Masukkan Nomor Seri"},
    {"serialHint", "Serial Number #%1", "Nomor Seri #%1"},
    {"serialScan", "Scan", "Pindai"},
    {"serialSave", "Save", "Simpan"},
    {"itemCount", "%1 Items", "%1 Item"},
    {"batchTitle", "Enter Batch Details", "Masukkan Detail Batch"},
    {"batchNumber", "Batch Number", "Nomor Batch"},
    {"batchHint", "e.g. BATCH-2024-001", "e.g. BATCH-2024-001"},
    {"batchExpiry", "Expiry Date", "Tanggal Kedaluwarsa"},
    {"batchSelectDate", "Select Date", "Select Date"},
    {"batchSave", "Save", "Simpan"},
    {"batchClose", "Close", "Tutup"},
    // Purchase receipt
    {"purchaseTitle", "New Purchase Receipt", "Penerimaan Pembelian Baru"},
    {"purchaseSourceDetails", "Source Details", "Detail Asal"},
    {"purchaseSupplierHint", "Tap to select supplier", "Ketuk untuk memilih pemasok"},
    {"purchaseReference", "Reference Number", "Nomor Referensi"},
    {"purchaseReceivingBranch", "Receiving Branch", "Cabang Penerima"},
    {"purchaseAddItems", "Add Items", "Tambah Item"},
    {"purchaseAddItemsSubtitle", "Specify products and their purchase costs", "Tentukan produk dan biaya pembeliannya"},
    {"purchaseNoItems", "No items added yet", "No items added yet"},
    {"purchaseNote", "Description (Optional)", "Deskripsi (Opsional)"},
    {"purchaseTotal", "Total", "Total"},
    {"purchaseConfirm", "Confirm", "Konfirmasi"},
    {"purchaseProduct", "Product", "Produk"},
    {"purchaseProductHint", "Tap to select product", "Ketuk untuk memilih produk"},
    {"purchaseRemoveLine", "Remove item", "Hapus item"},
    {"purchaseQuantity", "Quantity", "Kuantitas"},
    {"purchaseCostPrice", "Cost Price", "Harga Pokok"},
    {"purchaseScanSerials", "Scan/Enter Serials", "Pindai/Masukkan Seri"},
    {"purchaseSerialsSet", "%1 Serials Set", "%1 Seri Diatur"},
    {"purchaseSetBatch", "Set Batch Info", "Atur Info Batch"},
    {"purchaseEnterQuantityFirst", "Please enter quantity first", "Silakan masukkan kuantitas terlebih dahulu"},
    {"purchaseSelectSupplier", "Please select a supplier", "Silakan pilih pemasok"},
    {"purchaseSelectBranch", "Please select the receiving branch", "Silakan pilih cabang penerima"},
    {"purchaseAddOneItem", "Add at least one item", "Tambahkan setidaknya satu item"},
    {"purchaseFixItems", "Please fix item details", "Silakan perbaiki detail item"},
    {"purchaseProductOtherBranch", "Product belongs to %1, cannot use in this operation.",
     "Produk milik cabang %1, tidak dapat digunakan dalam operasi ini."},
    {"purchaseSerialWholeQuantity", "Serial-tracked items are received in whole units",
     "Item berseri harus diterima dalam jumlah bulat"},
    {"purchaseSerialCount", "Number of serials (%1) must match quantity (%2)",
     "Jumlah seri (%1) harus sesuai dengan kuantitas (%2)"},
    {"purchaseSerialsFilled", "All serial numbers must be filled", "Semua nomor seri harus diisi"},
    {"purchaseSerialDuplicate", "Serial number %1 is entered more than once",
     "Nomor seri %1 dimasukkan lebih dari sekali"},
    {"purchaseBatchRequired", "Batch number is required for batch-tracked items",
     "Nomor batch wajib diisi untuk item yang dilacak batch"},
    {"purchaseRecorded", "Receipt recorded and stock updated", "Penerimaan dicatat dan stok diperbarui"},
    {"purchaseBranchesFailed", "Branches could not be loaded: %1", "Cabang tidak dapat dimuat: %1"},
});

} // namespace

// The language is settled at each call, not when the table is built. A text already set on a
// widget therefore keeps its wording until the caller asks again and sets it anew.
QString purchasingText(const char* key)
{
    // The lookup goes through the app-wide object, not through purchasingTexts directly. The table
    // must be constructed before its keys are asked for, so do not call this from a static
    // initialiser in another source file: C++ does not fix the order between the two.
    return AppLocalizations::current().text(key);
}
