/*
 * Supplies the table feature's texts in English and Indonesian, looked up by key. Callers do not
 * read the table here directly: tableText() asks the current AppLocalizations for a key.
 * tableFieldLabel() adds a step in front, turning the name of a data field into such a key, so
 * that field labels follow the app's language as well.
 */
#include "features/table/presentation/table_texts.h"

#include <QHash>

#include "l10n/app_localizations.h"

namespace {

// A row holds the key, the English text and the Indonesian text. Callers fill %1 and %2 with
// QString::arg(), so both languages need the same placeholders: with 4 seats "%1 Seats" becomes "4
// Seats" and "%1 Kursi" becomes "4 Kursi". When a key is renamed, its callers and the label map in
// tableFieldLabel() must change with it, because keys are plain strings that the compiler does not
// check.
const L10nTable tableTexts({
    // Picker
    {"tablePickTitle", "Select Table", "Pilih Meja"},
    {"tableMapView", "Map View", "Map View"},
    {"tableListView", "List View", "List View"},
    {"tableUnassigned", "Unassigned", "Unassigned"},
    {"tableNoneAvailable", "No tables available.", "Tidak ada meja yang tersedia."},
    {"tableGeneralSection", "General", "Umum"},
    {"tableSeats", "%1 Seats", "%1 Kursi"},
    {"tableLoading", "Loading...", "Memuat..."},
    // Management screen
    {"tableScreenTitle", "%1 Tables", "Meja %1"},
    {"tablePrintMap", "Print / Export Map", "Print / Export Map"},
    {"tableMapSettings", "Map Settings", "Map Settings"},
    {"tableManageFloors", "Manage Floors", "Manage Floors"},
    {"tableAdd", "Add Table", "Tambah Meja"},
    {"tableNoneFound", "No tables found. Add one!", "Meja tidak ditemukan. Tambah sekarang!"},
    {"tableDeleteTitle", "Delete Table", "Hapus Meja"},
    {"tableDeleteQuestion", "Delete %1?", "Hapus %1?"},
    {"tableDelete", "Delete", "Hapus"},
    {"tableCancel", "Cancel", "Batal"},
    {"tableDeleteFailed", "The item was not deleted: %1", "Item tidak terhapus: %1"},
    {"tableMoveFailed", "The new position was not saved: %1", "Posisi baru tidak tersimpan: %1"},
    {"tableNotSaved", "Not saved: head office's values were kept", "Tidak disimpan: nilai kantor pusat dipertahankan"},
    {"tablePosition", "Position", "Posisi"},
    {"tableFloorName", "Floor name", "Nama lantai"},
    // Map settings
    {"tableMapSettingsLine", "Adjust the floor plan dimensions and alignment grid.",
     "Adjust the floor plan dimensions and alignment grid."},
    {"tableAreaSize", "Area Size", "Area Size"},
    {"tableGridSize", "Grid Size", "Grid Size"},
    {"tableApplyDesign", "Apply Design", "Apply Design"},
    {"tableAreaRefused", "The area size must be between %1 and %2.", "Ukuran area harus antara %1 dan %2."},
    {"tableAreaItemRefused", "The area size must be at least %1, the size of the largest item.",
     "Ukuran area minimal %1, ukuran item terbesar."},
    {"tableGridRefused", "The grid size must be above 0 and at most the area size.",
     "Ukuran grid harus di atas 0 dan paling besar ukuran area."},
    {"tableMapSaveFailed", "Map size not saved: %1", "Ukuran peta tidak tersimpan: %1"},
    // Export
    {"tableExportEmpty", "No tables to export on this floor", "No tables to export on this floor"},
    {"tableExportFailed", "Export failed: %1", "Export failed: %1"},
    // Editor
    {"tableNew", "New Table", "Meja Baru"},
    {"tableEdit", "Edit Table", "Edit Meja"},
    {"tableType", "Type", "Type"},
    {"tableTypeTable", "Table", "Table"},
    {"tableTypeWall", "Wall", "Wall"},
    {"tableTypeDoor", "Door", "Door"},
    {"tableFloor", "Floor", "Floor"},
    {"tableGround", "Ground", "Ground"},
    {"tableName", "Table Name / Number", "Nama / Nomor Meja"},
    {"tableSection", "Section / Room (Optional)", "Bagian / Ruangan (Opsional)"},
    {"tableCapacity", "Capacity", "Kapasitas"},
    {"tableWidth", "W", "W"},
    {"tableHeight", "H", "H"},
    {"tableWidthName", "Width", "Lebar"},
    {"tableHeightName", "Height", "Tinggi"},
    {"tableRectangle", "Rectangle", "Persegi"},
    {"tableCircle", "Circle", "Lingkaran"},
    {"tableRotation", "Rotation", "Rotasi"},
    {"tableAvailable", "Available", "Tersedia"},
    {"tableSave", "Save", "Simpan"},
    {"tableClose", "Close", "Tutup"},
    {"tableSizeRefused", "W and H must not be larger than the map (%1).", "W dan H tidak boleh melebihi peta (%1)."},
});

} // namespace

// The language is looked up at the time of the call and the result is a plain string. A widget
// that was given a text keeps it after a language change until the text is asked for and set
// again.
QString tableText(const char* key)
{
    return AppLocalizations::current().text(key);
}

QString tableFieldLabel(const QString& key)
{
    // Built once, at the first call, and kept for the life of the program. It therefore holds text
    // keys and not the texts, which would freeze the language of that first call. Both coordinates
    // share one label, since a user sees them as a single position.
    static const QHash<QString, const char*> labels{
        {QStringLiteral("name"), "tableName"},           {QStringLiteral("section"), "tableSection"},
        {QStringLiteral("capacity"), "tableCapacity"},   {QStringLiteral("is_available"), "tableAvailable"},
        {QStringLiteral("width"), "tableWidthName"},     {QStringLiteral("height"), "tableHeightName"},
        {QStringLiteral("floor_id"), "tableFloor"},      {QStringLiteral("pos_x"), "tablePosition"},
        {QStringLiteral("pos_y"), "tablePosition"},
    };
    const auto it = labels.constFind(key);
    // "capacity" leads to "tableCapacity" and so to "Capacity" or "Kapasitas". A field that is not
    // in the map comes back unchanged, so the user still sees a name and not a blank.
    return it == labels.constEnd() ? key : tableText(it.value());
}
