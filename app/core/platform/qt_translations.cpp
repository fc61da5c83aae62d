/*
 * Gives Qt's own dialogs, buttons and menus texts in the app's language. It first tries the
 * translation files of three Qt modules; if the language is Indonesian and no qtbase file loaded,
 * it adds a translator that answers from the table below. The translators are children of the
 * application object, which also carries the mark that a language was already handled.
 */
#include "core/platform/qt_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt's standard texts as the app shows them in Indonesian (context, source, translation).
struct QtText {
    const char* context;
    const char* source;
    const char* text;
};

// Context and source must match Qt's own strings to the letter, ampersand and dots included, or
// the entry is not found. The ampersand marks the shortcut letter, which should differ within a
// menu: "&Undo" takes U with "&Urungkan", so "&Redo" becomes "U&langi" and takes L.
constexpr QtText kIndonesianQtTexts[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Simpan"},
    {"QPlatformTheme", "Save All", "Simpan Semua"},
    {"QPlatformTheme", "Open", "Buka"},
    {"QPlatformTheme", "&Yes", "&Ya"},
    {"QPlatformTheme", "Yes to &All", "Ya untuk &Semua"},
    {"QPlatformTheme", "&No", "&Tidak"},
    {"QPlatformTheme", "N&o to All", "T&idak untuk Semua"},
    {"QPlatformTheme", "Abort", "Batalkan"},
    {"QPlatformTheme", "Retry", "Coba Lagi"},
    {"QPlatformTheme", "Ignore", "Abaikan"},
    {"QPlatformTheme", "Close", "Tutup"},
    {"QPlatformTheme", "Cancel", "Batal"},
    {"QPlatformTheme", "Discard", "Buang"},
    {"QPlatformTheme", "Help", "Bantuan"},
    {"QPlatformTheme", "Apply", "Terapkan"},
    {"QPlatformTheme", "Reset", "Atur Ulang"},
    {"QPlatformTheme", "Restore Defaults", "Kembalikan Bawaan"},
    {"QLineEdit", "&Undo", "&Urungkan"},
    {"QLineEdit", "&Redo", "U&langi"},
    {"QLineEdit", "Cu&t", "&Potong"},
    {"QLineEdit", "&Copy", "&Salin"},
    {"QLineEdit", "&Paste", "&Tempel"},
    {"QLineEdit", "Delete", "Hapus"},
    {"QLineEdit", "Select All", "Pilih Semua"},
    {"QWidgetTextControl", "&Undo", "&Urungkan"},
    {"QWidgetTextControl", "&Redo", "U&langi"},
    {"QWidgetTextControl", "Cu&t", "&Potong"},
    {"QWidgetTextControl", "&Copy", "&Salin"},
    {"QWidgetTextControl", "&Paste", "&Tempel"},
    {"QWidgetTextControl", "Delete", "Hapus"},
    {"QWidgetTextControl", "Select All", "Pilih Semua"},
    {"QWidgetTextControl", "Copy &Link Location", "Salin &Alamat Tautan"},
    {"QFileDialog", "Look in:", "Cari di:"},
    {"QFileDialog", "File &name:", "&Nama file:"},
    {"QFileDialog", "Files of type:", "Jenis file:"},
    {"QFileDialog", "&Open", "&Buka"},
    {"QFileDialog", "&Save", "&Simpan"},
    {"QFileDialog", "Open", "Buka"},
    {"QFileDialog", "Save As", "Simpan Sebagai"},
    {"QFileDialog", "Back", "Kembali"},
    {"QFileDialog", "Go back", "Kembali"},
    {"QFileDialog", "Parent Directory", "Folder Induk"},
    {"QFileDialog", "Create New Folder", "Buat Folder Baru"},
    {"QFileDialog", "New Folder", "Folder Baru"},
    {"QFileDialog", "All Files (*)", "Semua File (*)"},
    {"QFileDialog", "Directory:", "Folder:"},
    {"QFileSystemModel", "Name", "Nama"},
    {"QFileSystemModel", "Size", "Ukuran"},
    {"QFileSystemModel", "Date Modified", "Tanggal Diubah"},
    {"QFileSystemModel", "Type", "Jenis"},
    {"QMessageBox", "Show Details...", "Tampilkan Rincian..."},
    {"QMessageBox", "Hide Details...", "Sembunyikan Rincian..."},
    {"QPrintDialog", "Print", "Cetak"},
};

class BuiltinIndonesianTranslator final : public QTranslator {
public:
    explicit BuiltinIndonesianTranslator(QObject* parent) : QTranslator(parent)
    {
        // Hashed once here, so that translate() needs one lookup instead of a walk through the
        // table.
        for (const QtText& t : kIndonesianQtTexts)
            m_texts.insert(key(t.context, t.source), QString::fromUtf8(t.text));
    }

    // The disambiguation and the plural count are ignored: a pair of context and source has one
    // translation.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (!context || !sourceText)
            return {};
        // A miss gives a null string, which makes Qt ask the next installed translator and in the
        // end show the source text.
        return m_texts.value(key(context, sourceText));
    }

    // The base class looks for data loaded from a file; this translator has none and would pass
    // for empty.
    bool isEmpty() const override { return false; }

private:
    static QString key(const char* context, const char* source)
    {
        // The separator keeps the two parts apart: without it "ab" with "c" and "a" with "bc"
        // would share a key.
        return QString::fromLatin1(context) + QLatin1Char('\x1f') + QString::fromUtf8(source);
    }

    QHash<QString, QString> m_texts;
};

} // namespace

QStringList installQtTranslations(QCoreApplication& app, const QString& language)
{
    QStringList installed;
    const QString flag = QStringLiteral("qtTranslations_") + language;
    if (app.property(flag.toLatin1().constData()).toBool())
        return installed;
    // Set before loading, so a repeated call returns an empty list even if the first one found no
    // file. Each language has its own flag.
    app.setProperty(flag.toLatin1().constData(), true);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool haveQtBase = false;
    for (const char* module : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        auto* translator = new QTranslator(&app);
        const QString name = QString::fromLatin1(module) + QLatin1Char('_') + language;
        if (translator->load(name, folder)) {
            app.installTranslator(translator);
            installed << name;
            haveQtBase = haveQtBase || QLatin1String(module) == QLatin1String("qtbase");
        } else {
            // As a child of the app it would otherwise stay in memory, unused, until the app ends.
            delete translator;
        }
    }
    // Only where the system has no qtbase file for the language.
    if (language == QLatin1String("id") && !haveQtBase) {
        // Installed last, so Qt asks it first; what the table lacks falls through to the module
        // files loaded above.
        app.installTranslator(new BuiltinIndonesianTranslator(&app));
        installed << QStringLiteral("builtin_id");
    }
    return installed;
}
