// The catalogue tools' entries of the catalogue language table (price changes, labels, camera
// scanner); read through catText like the rest.

#include "l10n/app_localizations.h"

namespace {

// Each entry gives the key, the English text and the Indonesian text, in that order; swapping the
// last two would show the wrong language. Keys are plain strings matched at run time, so the
// compiler does not notice a misspelt or renamed one. A %1 is a place for QString::arg and has to
// stand in both languages: with 3, "Selected %1 Products" reads "Selected 3 Products" and "%1
// Produk Terpilih" reads "3 Produk Terpilih". Word order may differ, as here, because the marker
// moves with the sentence. An entry without a marker is used as it stands.
const L10nTable catalogueToolTexts({
    // Change price dialog
    {"catSelectedProducts", "Selected %1 Products", "%1 Produk Terpilih"},
    {"catCurrentPrice", "Current Price", "Harga Saat Ini"},
    {"catNewPrice", "New Price", "Harga Baru"},
    {"catPriceType", "Type", "Tipe"},
    {"catInstant", "Instant", "Instan"},
    {"catScheduled", "Scheduled", "Terjadwal"},
    {"catEffectiveDateTime", "Effective Date & Time", "Tanggal & Waktu Efektif"},
    {"catSelectDateTime", "Select Date & Time", "Pilih Tanggal & Waktu"},
    {"catSaveChanges", "Save Changes", "Simpan Perubahan"},
    {"catPleaseSelectDateTime", "Please select a date and time", "Silakan pilih tanggal dan waktu"},
    {"catPriceScheduled", "Price change scheduled for %1 product(s)", "Perubahan harga dijadwalkan untuk %1 produk"},
    {"catPriceUpdated", "Price updated for %1 product(s)", "Harga diperbarui untuk %1 produk"},
    {"catPickDate", "Date", "Tanggal"},
    {"catPickTime", "Time", "Waktu"},
    {"catOk", "OK", "OK"},
    // Price change history
    {"catPriceChanges", "Price Changes", "Perubahan Harga"},
    {"catPendingTab", "Pending", "Menunggu"},
    {"catHistoryTab", "History", "Riwayat"},
    {"catNoPendingChanges", "No pending changes", "Tidak ada perubahan tertunda"},
    {"catNoHistory", "No history found", "Riwayat tidak ditemukan"},
    {"catUnknownProduct", "Unknown Product", "Produk Tidak Dikenal"},
    {"catBy", "By: %1", "Oleh: %1"},
    {"catCreatedShort", "Cr: %1", "Dibuat: %1"},
    {"catEffectiveShort", "Eff: %1", "Efektif: %1"},
    {"catCancelSchedule", "Cancel Schedule", "Batalkan Jadwal"},
    {"catCancelChangeTitle", "Cancel Price Change?", "Batalkan Perubahan Harga?"},
    {"catCancelChangeText", "This pending price change will not be applied.",
     "Perubahan harga yang tertunda ini tidak akan diterapkan."},
    {"catKeep", "Keep", "Tetap Simpan"},
    {"catCancelChange", "Cancel Change", "Batalkan Perubahan"},
    {"catPriceChangeCancelled", "Price change cancelled", "Perubahan harga dibatalkan"},
    // Camera scanner
    {"catScanNotification", "Scan Notification", "Notifikasi Scan"},
    {"catScanClose", "Close", "Tutup"},
    {"catScanTorch", "Torch", "Senter"},
    {"catScanSwitchCamera", "Switch camera", "Ganti kamera"},
    {"catScanNoCamera", "No camera available", "Kamera tidak tersedia"},
    {"catScanCode", "Scan with camera", "Pindai dengan kamera"},
});

} // namespace
