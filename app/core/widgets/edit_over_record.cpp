/*
 * Works out what an editor's save sends when the record may have changed elsewhere since the form
 * was opened. editToSend turns a failed read into a refusal, otherwise merges through
 * editOverRecord and hands clashing fields to askAboutClashes, which puts them in one message and
 * waits for the user's choice. The body is filled in on the last step alone, so leaving early
 * sends nothing.
 */
#include "core/widgets/edit_over_record.h"

#include <QJsonDocument>
#include <QStringList>

#include "core/widgets/dialogs.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable editTexts({
    {"editBothChangedTitle", "Changed at head office", "Diubah di kantor pusat"},
    {"editBothChangedIntro", "Since this page was opened, head office changed fields you changed too:",
     "Sejak halaman ini dibuka, kantor pusat mengubah kolom yang juga Anda ubah:"},
    {"editBothChangedField", "%1: head office %2, yours %3", "%1: kantor pusat %2, Anda %3"},
    {"editBothChangedQuestion", "Save your values over them?", "Simpan nilai Anda di atasnya?"},
    {"editBothChangedConfirm", "Save mine", "Simpan milik saya"},
    {"editBothChangedCancel", "Cancel", "Batal"},
    {"editUnread",
     "Not saved: the record could not be read from head office (%1). Your changes stay here; try again.",
     "Tidak disimpan: data tidak dapat dibaca dari kantor pusat (%1). Perubahan Anda tetap di sini; coba lagi."},
});

QString editText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Fallback text for a value the editor does not format itself. Numbers get 15 significant digits
// because the default six would show 1234567.5 as 1.23457e+06.
QString plainValue(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("✓") : QStringLiteral("✗");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("—");
    // Compact JSON has no line breaks, so a list or object stays on its field's line in the
    // question.
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

QString editUnreadText(const QString& reason)
{
    return editText("editUnread").arg(reason);
}

// The parameters are taken by value so that they live in the coroutine while the dialog is open.
QCoro::Task<bool> askAboutClashes(QWidget* parent, QList<FieldClash> clashes, EditFieldNames names)
{
    QStringList lines{editText("editBothChangedIntro")};
    for (const FieldClash& c : clashes) {
        const QString label = names.label ? names.label(c.key) : c.key;
        const auto shown = [&](const QJsonValue& v) { return names.value ? names.value(c.key, v) : plainValue(v); };
        // The three texts go in with one arg() call: a "%2" inside a label or value is then shown
        // as it is, not filled in by a later call.
        lines << QStringLiteral("\u2022 ") + editText("editBothChangedField").arg(label, shown(c.theirs), shown(c.mine));
    }
    lines << editText("editBothChangedQuestion");
    auto asking = showConfirmDialog(parent, editText("editBothChangedTitle"), lines.join(QLatin1Char('\n')),
                                    editText("editBothChangedConfirm"), editText("editBothChangedCancel"));
    const bool mine = co_await std::move(asking);
    co_return mine;
}

QCoro::Task<EditToSend> editToSend(QWidget* parent, QJsonObject opened, QJsonObject mine, Result<QJsonObject> current,
                                   EditFieldNames names, QJsonObject loaded)
{
    EditToSend out;
    if (!current) {
        out.refusal = editUnreadText(current.error());
        co_return out;
    }
    RecordEdit edit = editOverRecord(opened, mine, *current, loaded);
    if (!edit.clashes.isEmpty()) {
        auto asking = askAboutClashes(parent, edit.clashes, std::move(names));
        const bool keepMine = co_await std::move(asking);
        // The refusal stays empty here, which is how the caller tells the user's own cancel from a
        // record that could not be read.
        if (!keepMine)
            co_return out;
    }
    out.body = std::move(edit.body);
    co_return out;
}
