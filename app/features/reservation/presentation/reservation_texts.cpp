/*
 * Keeps the wording of the reservation list, its guide and its editor as rows of key, English and
 * Indonesian, and hands out one text at a time by key. The table is built once during static
 * initialisation, while a lookup goes to the current AppLocalizations object. No line here reads
 * the table by name, so its rows can reach that lookup only through the table's own constructor.
 */
#include "features/reservation/presentation/reservation_texts.h"

#include "l10n/app_localizations.h"

namespace {

// The order within a row is key, English, Indonesian; swapping the last two shows the wrong
// language without a compile error. resCancel and resStatusCancelled stay apart because one is an
// action and the other a state: Batal against Dibatalkan.
const L10nTable reservationTexts({
    {"resTitle", "Reservations", "Reservasi"},
    {"resChangeDate", "Change Date", "Ubah Tanggal"},
    {"resHowItWorks", "How it works", "Bagaimana cara kerjanya"},
    {"resRefresh", "Refresh", "Muat Ulang"},
    {"resEmpty", "No reservations for this date", "Tidak ada reservasi untuk tanggal ini"},
    {"resNew", "New Reservation", "Reservasi Baru"},
    {"resGuests", "Guests", "Tamu"},
    {"resEdit", "Edit", "Edit"},
    {"resDelete", "Delete", "Hapus"},
    {"resCancel", "Cancel", "Batal"},
    {"resDeleteTitle", "Delete Reservation", "Hapus Reservasi"},
    {"resDeleteMessage", "Are you sure you want to delete this reservation? This action cannot be undone.",
     "Apakah Anda yakin ingin menghapus reservasi ini? Tindakan ini tidak dapat dibatalkan."},
    {"resPickDate", "Choose Date", "Pilih Tanggal"},
    {"resBranch", "Branch", "Cabang"},
    {"resChooseBranch", "Choose a branch", "Pilih cabang"},
    {"resChooseBranchLine", "Choose the branch whose reservations you want to see.",
     "Pilih cabang yang reservasinya ingin Anda lihat."},
    {"resBranchesFailed", "The branches could not be loaded.", "Daftar cabang tidak dapat dimuat."},
    {"resGuideTitle", "Reservation Guide", "Panduan Reservasi"},
    {"resGuideCreate", "Create Reservation", "Buat Reservasi"},
    {"resGuideCreateLine", "Add customer details, time, and number of guests.",
     "Tambah detail pelanggan, waktu, dan jumlah tamu."},
    {"resGuideStatus", "Manage Status", "Kelola Status"},
    {"resGuideStatusLine", "Update status to Confirmed, Arrived, or Cancelled as needed.",
     "Perbarui status menjadi Terkonfirmasi, Tiba, atau Dibatalkan sesuai kebutuhan."},
    {"resGuideEdit", "Edit or Delete", "Edit atau Hapus"},
    {"resGuideEditLine", "Modify reservation details or remove them if no longer needed.",
     "Ubah detail reservasi atau hapus jika tidak lagi diperlukan."},
    // The editor.
    {"resEditTitle", "Edit Reservation", "Edit Reservasi"},
    {"resGuestInfo", "Guest Information", "Informasi Tamu"},
    {"resCustomerName", "Customer Name", "Nama Pelanggan"},
    {"resContact", "Contact Info", "Info Kontak"},
    {"resDateTime", "Date & Time", "Tanggal & Waktu"},
    {"resDate", "Date", "Tanggal"},
    {"resTime", "Time", "Waktu"},
    {"resDetails", "Details", "Detail"},
    {"resStatus", "Status", "Status"},
    {"resNote", "Special Requests / Notes", "Permintaan Khusus / Catatan"},
    {"resSave", "Save Reservation", "Simpan Reservasi"},
    {"resClose", "Close", "Tutup"},
    {"resRequired", "Required", "Wajib diisi"},
    {"resInvalid", "Invalid", "Tidak Valid"},
    {"resGuestsAtLeastOne", "At least 1 guest", "Minimal 1 tamu"},
    {"resStatusPending", "PENDING", "MENUNGGU"},
    {"resStatusCancelled", "Cancelled", "Dibatalkan"},
});

} // namespace

// The key has to match a first column above letter for letter, which the compiler cannot check.
// The language is the one current at the call, so a label filled earlier keeps its old wording
// until its text is set again.
QString reservationText(const char* key)
{
    return AppLocalizations::current().text(key);
}
