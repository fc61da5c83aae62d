/*
 * Holds the kitchen display's wording in two languages, with small helpers that turn values into
 * its text. Each table row is a key, the English text and the Indonesian text; text() looks a key
 * up through AppLocalizations, so the key string is the only link between a row and its callers.
 * The other two helpers do not use the table: one shortens a checkout key, the other hands number
 * formatting to the order texts.
 */
#include "features/kitchen/presentation/kitchen_texts.h"

#include "features/order/presentation/order_texts.h"
#include "l10n/app_localizations.h"

namespace {

// Some texts are fragments that need a value beside them, so their edge spaces count: "Kitchen
// Display - " and "Time: " end in one, while " Items)" begins with one and closes a bracket it
// does not open. A row with %1 needs that mark in both languages, or the value has no place to go.
// Laundry wording sits under keys of its own, such as kitchen_start_processing beside
// kitchen_start_cooking.
const L10nTable kitchenTextTable({
    {"kitchen_title", "Kitchen Display - ", "Layar Dapur - "},
    {"kitchen_title_laundry", "Order Processing", "Proses Pesanan"},
    {"kitchen_connected", "Connected", "Terhubung"},
    {"kitchen_status_error", "Error", "Kesalahan"},
    {"kitchen_connecting", "Connecting...", "Menghubungkan..."},
    {"kitchen_offline", "Offline - the list may be out of date", "Offline - daftar mungkin tidak terbaru"},
    {"kitchen_try_again", "Try again", "Coba lagi"},
    {"kitchen_showing_history", "Showing History", "Menampilkan Riwayat"},
    {"kitchen_showing_active", "Showing Active", "Menampilkan Pesanan Aktif"},
    {"kitchen_printer_settings", "Printer Settings", "Pengaturan Printer"},
    {"kitchen_error_prefix", "Error: ", "Kesalahan: "},
    {"kitchen_no_delivered", "No delivered orders today", "Tidak ada pesanan yang diantar hari ini"},
    {"kitchen_no_active", "No active orders", "Tidak ada pesanan aktif"},
    {"kitchen_waiting", "Waiting for new orders...", "Menunggu pesanan baru..."},
    {"kitchen_items_suffix", " Items)", " Item)"},
    {"kitchen_print_docket", "Print Docket", "Cetak Tiket"},
    {"kitchen_table_unknown", "Table ?", "Meja ?"},
    {"kitchen_unknown", "Unknown", "Unknown"},
    {"kitchen_start_cooking", "Start Cooking", "Mulai Memasak"},
    {"kitchen_start_processing", "Start Processing", "Mulai Proses"},
    {"kitchen_mark_ready", "Mark Ready", "Tandai Siap"},
    {"kitchen_finish_processing", "Finish Processing", "Selesai Proses"},
    {"kitchen_deliver", "Deliver", "Antar"},
    {"kitchen_mark_picked_up", "Mark as Picked Up", "Tandai Sudah Diambil"},
    {"kitchen_revert", "Revert", "Kembalikan"},
    {"kitchen_local_order", "Not yet sent to the server", "Belum terkirim ke server"},
    {"kitchen_status_not_changed", "Kitchen status not updated: %1", "Status dapur tidak diperbarui: %1"},
    {"kitchen_status_not_changed_laundry", "Order status not updated: %1", "Status pesanan tidak diperbarui: %1"},
    {"kitchen_docket_not_printed", "The docket was not printed on %1", "Tiket tidak tercetak di %1"},
    {"kitchen_device_copy", "This device's copy: the server's list could not be loaded",
     "Salinan di perangkat ini: daftar server tidak dapat dimuat"},
    // Dockets
    {"kitchen_docket_title", "KITCHEN DOCKET", "TIKET DAPUR"},
    {"kitchen_docket_title_laundry", "Laundry Ticket", "Tiket Laundry"},
    {"kitchen_docket_time", "Time: ", "Waktu: "},
    {"kitchen_docket_unknown_product", "Unknown Product", "Produk Tidak Dikenal"},
    {"kitchen_docket_end", "--- END ---", "--- SELESAI ---"},
    // Printer chooser
    {"kitchen_printer_title", "Kitchen Printer", "Printer Dapur"},
    {"kitchen_printer_subtitle", "Select printer for kitchen dockets", "Pilih printer untuk tiket dapur"},
    {"kitchen_printer_refresh", "Refresh printers", "Segarkan printer"},
    {"kitchen_printer_searching", "Searching for printers...", "Mencari printer..."},
    {"kitchen_printer_none", "No Printers Found", "Printer Tidak Ditemukan"},
    {"kitchen_printer_none_hint", "Make sure your printer is connected and turned on",
     "Pastikan printer Anda terhubung dan menyala"},
    {"kitchen_printer_try_again", "Try Again", "Coba Lagi"},
    {"kitchen_printer_local", "Local Printer", "Printer Lokal"},
    {"kitchen_printer_offline", "Offline", "Luring (Offline)"},
    {"kitchen_printer_clear", "Clear", "Hapus"},
    {"kitchen_printer_cancel", "Cancel", "Batal"},
    {"kitchen_printer_save", "Save", "Simpan"},
});

} // namespace

namespace kitchen_texts {

QString text(const AppLocalizations& l10n, const char* key)
{
    return l10n.text(key);
}

// QString::left returns the whole string when it is shorter, so "ab12" stays "ab12" and an empty
// key stays empty, while "ab12cd34-77" becomes "ab12cd34". Keys that share their first 8
// characters look alike here, so the result suits display, not lookup.
QString kitchenShortKey(const QString& key)
{
    return key.left(8);
}

// Formatting is left to order_texts, so a quantity reads the same here as where that function is
// used directly.
QString quantityText(double quantity)
{
    return order_texts::decimalText(quantity);
}

} // namespace kitchen_texts
