/*
 * Turns the rows of a picked workbook into JSON requests for new staff accounts, and supplies the
 * steps other staff imports can share. The free functions read cells as text, days, clock times
 * and whole numbers, set the dialog's wording and write template workbooks. An import builds one
 * request or one refusal per row, drops requests that match existing records, sends the rest in
 * one keyed call and reports counts and messages. In the request body, rows and sentRows run in
 * parallel and must change together, since messages find the sheet row by that index. The dialog's
 * coroutines check after each wait that dialog and container still exist.
 */
#include "features/employee/presentation/import_employees_dialog.h"

#include <QLocale>
#include <QDir>
#include <QRegularExpression>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/add_employee_screen.h"

namespace staff_import {

// Gives a cell the text a person would have typed, so later parsing need not care whether a value
// was stored as number, date or text. Empty cells and non-finite numbers both come out as an empty
// string.
QString cellText(const WorkbookCell& cell)
{
    switch (cell.type()) {
    case WorkbookCell::Type::Empty:
        return QString();
    case WorkbookCell::Type::Boolean:
        return cell.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case WorkbookCell::Type::Number: {
        const double n = cell.numberValue();
        if (!std::isfinite(n))
            return QString();
        // The bound keeps the cast within qint64 and within the range where a double holds whole
        // numbers exactly. A cell holding 3500000.0 thus reads "3500000", with no decimals or
        // exponent.
        if (n == std::trunc(n) && std::fabs(n) < 1e15)
            return QString::number(qint64(n));
        // The shortest form that reads back to the same double, so 0.1 stays "0.1" instead of
        // showing its binary tail.
        return QString::number(n, 'g', QLocale::FloatingPointShortest);
    }
    case WorkbookCell::Type::Date: {
        const QDateTime& t = cell.dateValue();
        // A time of day alone sits on the serial's day zero.
        if (t.date() < QDate(1900, 1, 1))
            return t.time().toString(QStringLiteral("HH:mm:ss"));
        // Date and time are taken apart and labelled UTC without conversion, so the clock reading
        // in the sheet is kept: 10 January 2024 08:30 gives "2024-01-10T08:30:00.000Z" in every
        // time zone.
        return QDateTime(t.date(), t.time(), QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    }
    case WorkbookCell::Type::Text:
    case WorkbookCell::Type::Error:
        break;
    }
    return cell.toText();
}

// A missing column and an empty cell both give an empty string; callers cannot tell them apart
// here.
QString rowText(const ImportRow& row, const QString& key)
{
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : cellText(*it);
}

// Gives "yyyy-MM-dd" when the cell holds a real day, and otherwise the cell's own text, so an
// unreadable date still shows as it was entered.
QString dayText(const ImportRow& row, const QString& key)
{
    const auto it = row.constFind(key);
    if (it == row.cend())
        return QString();
    const std::optional<QDate> day = importDay(*it);
    return day && day->isValid() ? day->toString(Qt::ISODate) : cellText(*it);
}

// Goes through the cell's text, so a numeric 3.0 passes as "3" while 2.5, words, an empty cell and
// values beyond 64 bits all give nullopt.
std::optional<qint64> wholeNumber(const ImportRow& row, const QString& key)
{
    const QString text = rowText(row, key);
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

namespace {

// Midnight is fixed in UTC, because local midnight could fall on another day once converted, or
// not exist at all on a clock-change day.
QString isoMidnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

// Has three outcomes that callers must keep apart: nullopt for a cell that is not recognised as a
// date, an empty string for no date, and ISO text for a valid day. requestRow refuses the row only
// on the first.
std::optional<QString> dateText(const WorkbookCell& cell)
{
    const std::optional<QDate> day = importDay(cell);
    if (!day)
        return std::nullopt;
    if (!day->isValid())
        return QString();
    // ISO text already reads back as it is.
    if (cell.type() == WorkbookCell::Type::Text && cell.toText().trimmed().startsWith(day->toString(Qt::ISODate)))
        return cell.toText().trimmed();
    return isoMidnight(*day);
}

// Brings every accepted form to seconds since day zero, then splits them into a time and a day
// offset of 0 or 1. The number 1.0625 is 91800 seconds, which is 01:30 with offset 1; the text
// "25:30" gives the same.
std::optional<ClockTime> clockTime(const WorkbookCell& cell)
{
    // Stays -1 for cell types with no branch below, such as empty or boolean, and the range check
    // at the end turns that into nullopt.
    qint64 seconds = -1;
    if (cell.type() == WorkbookCell::Type::Date) {
        // Times and durations sit on the serial's day zero (31 December 1899) and after it.
        const QDateTime& t = cell.dateValue();
        // Day 0 is a plain time and day 1 a time past midnight. A full date such as one in 2024
        // lies thousands of days later and is refused rather than stripped to its time.
        const qint64 days = QDate(1899, 12, 31).daysTo(t.date());
        if (days < 0 || days > 1)
            return std::nullopt;
        seconds = days * 86400 + t.time().msecsSinceStartOfDay() / 1000;
    } else if (cell.type() == WorkbookCell::Type::Number) {
        const double n = cell.numberValue();
        // Written as a negated range so that NaN is refused too: every comparison with NaN is
        // false, and testing n < 0 or n >= 2 would let it through.
        if (!(n >= 0 && n < 2))
            return std::nullopt;
        // Rounded because a day fraction is rarely exact in binary, and cutting it off could lose
        // a second. A value just under 2 may round up to 172800, which the last check refuses.
        seconds = qint64(std::llround(n * 86400));
    } else if (cell.type() == WorkbookCell::Type::Text) {
        // Text may use a dot in place of the colon, so "8.05" typed as text means 08:05 and not a
        // decimal fraction of a day. Seconds are optional and need a colon.
        static const QRegularExpression hoursMinutes(QStringLiteral(R"(^(\d{1,2})[:.](\d{2})(?::(\d{2}))?$)"));
        const QRegularExpressionMatch m = hoursMinutes.match(cell.toText().trimmed());
        // Only minutes and seconds are limited here; hours above 23 mean the next day. "30:00"
        // becomes 06:00 with offset 1, while "48:00" passes this line and fails the check on the
        // total. Absent seconds count as 0.
        if (!m.hasMatch() || m.captured(2).toInt() > 59 || m.captured(3).toInt() > 59)
            return std::nullopt;
        seconds = m.captured(1).toLongLong() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
    }
    if (seconds < 0 || seconds >= 2 * 86400)
        return std::nullopt;
    // The remainder is below 86400, so the milliseconds stay under 86.4 million and fit an int.
    return ClockTime{QTime::fromMSecsSinceStartOfDay(int(seconds % 86400) * 1000), int(seconds / 86400)};
}

QStringList sheetNumbered(const QStringList& errors, const QList<int>& sheetRows)
{
    return sheetNumberedErrors(errors, sheetRows, 2);
}

// Finds the dialog's widgets by object name and skips those that are not there, so renaming one
// silently leaves its text unchanged. Fixed wording is set once; wording that depends on progress
// is set again on each state change.
void applyTexts(ExcelImportDialog* dialog, const Texts& texts)
{
    if (auto* required = dialog->findChild<QLabel*>(QStringLiteral("importRequired")))
        required->setText(texts.required);
    if (auto* optional = dialog->findChild<QLabel*>(QStringLiteral("importOptional")))
        optional->setText(texts.optional);
    if (auto* link = dialog->findChild<QPushButton*>(QStringLiteral("downloadTemplateButton"))) {
        link->setText(texts.templateLink);
        link->setAccessibleName(texts.templateLink);
        link->setEnabled(true);
    }
    const auto redraw = [dialog, texts] {
        if (auto* zone = dialog->findChild<QPushButton*>(QStringLiteral("importFileZone"))) {
            // The prompt is written only while no file is picked; otherwise the zone keeps the
            // text it has.
            if (!dialog->pickedFile()) {
                zone->setText(QStringLiteral("Klik untuk memilih berkas Excel"));
                zone->setAccessibleName(zone->text());
            }
        }
        // Successes and failures both count as handled, so 6 imported and 1 failed out of 10 rows
        // shows 7/10.
        const int done = dialog->successCount() + dialog->failureCount();
        if (auto* progress = dialog->findChild<QLabel*>(QStringLiteral("importProgressLabel")))
            progress->setText(QStringLiteral("Mengimpor... %1/%2").arg(done).arg(dialog->rows().size()));
        if (auto* success = dialog->findChild<QLabel*>(QStringLiteral("importSuccessLabel"))) {
            success->setText(QStringLiteral("✓ ") + texts.successLine.arg(dialog->successCount()));
            success->setVisible(!dialog->isImporting() && dialog->successCount() > 0);
        }
        if (auto* failure = dialog->findChild<QLabel*>(QStringLiteral("importFailureLabel")))
            failure->setText(QStringLiteral("✗ ") + texts.failureLine.arg(dialog->failureCount()));
        if (auto* messages = dialog->findChild<QLabel*>(QStringLiteral("importMessages"))) {
            QStringList lines;
            // This runs repeatedly over the label's own text, so lines that already have a bullet
            // are kept as they are; otherwise each state change would add another one.
            for (const QString& line : messages->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                lines.append(line.startsWith(QStringLiteral("• ")) ? line : QStringLiteral("• ") + line);
            messages->setText(lines.join(QLatin1Char('\n')));
        }
    };
    // The lambda owns a copy of the texts because it outlives this call, and the dialog as context
    // object ends the connection when it is destroyed.
    QObject::connect(dialog, &ExcelImportDialog::stateChanged, dialog, redraw);
    // The first run sets the wording before any state change has happened.
    redraw();
}

// Builds the sheet where users look up branch ids. If the branches cannot be loaded, the heading
// row alone is returned, so a template can still be written.
QCoro::Task<WorkbookSheet> branchSheet(ProviderContainer& container)
{
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Daftar Cabang");
    sheet.rows.append({WorkbookCell::text(QStringLiteral("ID Cabang")), WorkbookCell::text(QStringLiteral("Nama Cabang")),
                       WorkbookCell::text(QStringLiteral("Alamat"))});
    // The container is a reference and is used only before the wait; the local keeps the
    // repository handle in the coroutine frame while the request runs.
    auto repository = container.read(branchRepositoryProvider);
    auto task = repository->getBranches();
    const Result<QList<Branch>> branches = co_await std::move(task);
    if (branches) {
        for (const Branch& branch : *branches)
            sheet.rows.append({WorkbookCell::number(double(branch.id())), WorkbookCell::text(branch.name()),
                               WorkbookCell::text(branch.address().value_or(QString()))});
    }
    co_return sheet;
}

// Encodes the whole workbook in memory before touching the disk, so an encoding error creates no
// file. On success the result is the full path.
Result<QString> saveTemplate(ProviderContainer& container, const QList<WorkbookSheet>& sheets, const QString& fileName)
{
    const Result<QByteArray> bytes = encodeWorkbook(sheets);
    if (!bytes)
        return Err(bytes.error());
    const QString folder = documentsDirectory();
    // Its result is not needed: if the folder cannot be made, opening the file below fails and
    // reports the reason.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an earlier template of the same name intact.
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return Err(out.errorString());
    const FileOpener opener = container.read(fileOpenerProvider);
    // The opener may be unset, in which case the file is saved but not shown.
    if (opener)
        opener(path);
    return path;
}

// Rewords the dialog's read failure in the box. The required text is named only when a column is
// missing.
void showReadFailure(ExcelImportDialog* dialog, const QString& required)
{
    using Failure = ExcelImportDialog::ReadFailure;
    auto* box = dialog->findChild<QLabel*>(QStringLiteral("importErrorBox"));
    if (!box)
        return;
    // Cleared first so that the detail of an earlier failure does not stay behind under a new
    // message.
    box->setToolTip(QString());
    QString cause;
    switch (dialog->readFailure()) {
    case Failure::None:
    // These two cases leave the box's text as it is.
    case Failure::PickFailed:
        return;
    case Failure::MissingColumn:
        cause = QStringLiteral("Kolom wajib (%1) tidak ditemukan").arg(required);
        break;
    case Failure::NoSheets:
    case Failure::Empty:
        cause = QStringLiteral("Berkas Excel kosong");
        break;
    case Failure::Unreadable:
        // The reader words its causes in English; the box keeps to one language.
        if (dialog->readFailureDetail() == kWorkbookReadCancelled) {
            cause = QStringLiteral("Pembacaan berkas dibatalkan");
        } else {
            cause = QStringLiteral("Berkas tidak dapat dibaca sebagai Excel");
            // The reader's own wording is kept as a tooltip, where it helps diagnosis without
            // mixing languages in the box.
            box->setToolTip(dialog->readFailureDetail());
        }
        break;
    }
    box->setText(QStringLiteral("Gagal memproses Excel: ") + cause);
}

} // namespace staff_import

namespace {

// Begins the message shown when existing records cannot be loaded; the cause is appended after the
// colon.
const QString kHeldUnreadable = QStringLiteral("Sistem: data yang sudah ada tidak dapat diperiksa, tidak ada yang diimpor: ");

} // namespace

// Fetches the branch sheet, lets the callback arrange it with the template's other sheets, and
// saves the result. The file name is copied before the wait, so nothing of the dialog is needed
// until the check has passed.
QCoro::Task<> StaffImportDialog::writeBranchTemplate(std::function<QList<WorkbookSheet>(const WorkbookSheet&)> sheets,
                                                     bool announce)
{
    // The QPointer tells whether the dialog survived the wait, the flag whether the container did.
    // Both must be taken before the first co_await, as this may dangle afterwards.
    QPointer<StaffImportDialog> self(this);
    auto alive = container().aliveFlag();
    ProviderContainer& c = container();
    const QString fileName = shape().templateFileName;
    auto sheetTask = staff_import::branchSheet(c);
    const WorkbookSheet branches = co_await std::move(sheetTask);
    if (!*alive || !self)
        co_return;
    saveTemplateOf(sheets(branches), fileName, QStringLiteral("Failed to save template: "), announce);
}

// A failure is always shown, while success is shown only when announce is set. The signal goes out
// on each success, announced or not, and never on failure.
void StaffImportDialog::saveTemplateOf(const QList<WorkbookSheet>& sheets, const QString& fileName,
                                       const QString& failurePrefix, bool announce)
{
    const Result<QString> path = staff_import::saveTemplate(container(), sheets, fileName);
    if (!path) {
        showSnackBar(failurePrefix + path.error(), SnackBarKind::Error);
        return;
    }
    if (announce)
        showSnackBar(QStringLiteral("Template saved to ") + QDir::toNativeSeparators(*path), SnackBarKind::Success);
    Q_EMIT templateWritten(*path);
}

// Splits the parsed rows into requests and refusals. With sheet rows 2, 3 and 4 and row 3 refused,
// rows holds two requests, sentRows is 2 and 4, and refused has one line starting "Baris 3".
ExcelImportDialog::ImportBody StaffImportDialog::requestBody(const QList<ImportRow>& parsed, const QList<int>& sheetRows,
                                                            const RowRequest& toRequest,
                                                            const std::function<QString(const ImportRow&)>& rowName)
{
    ImportBody body;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const Result<QJsonObject> request = toRequest(parsed.at(i));
        if (!request) {
            // The row number is filled in before the name, so a name that contains a marker such
            // as "%1" is not itself replaced.
            const QString where = rowName ? QStringLiteral("Baris %1 (%2)").arg(sheetRows.value(i)).arg(rowName(parsed.at(i)))
                                          : QStringLiteral("Baris %1").arg(sheetRows.value(i));
            body.refused.append(where + QStringLiteral(": ") + request.error());
            continue;
        }
        body.rows.append(*request);
        body.sentRows.append(sheetRows.value(i));
    }
    return body;
}

// Sends rows in one bulk call: build, drop what is already held, send, report. The parameters are
// taken by value because the coroutine runs on after the caller's arguments are gone.
QCoro::Task<> StaffImportDialog::sendRows(RowRequest toRequest, BulkSend send, QString failurePrefix, HeldCheck held)
{
    QPointer<StaffImportDialog> self(this);
    auto alive = container().aliveFlag();
    // Rows and sheet numbers are copied so that this import works on one fixed set throughout its
    // waits.
    const QList<ImportRow> parsed = rows();
    const QList<int> sheetRows = this->sheetRows();
    beginImport();
    auto building = buildBody([parsed, sheetRows, toRequest] { return requestBody(parsed, sheetRows, toRequest); });
    ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    QStringList present;
    // The lookup is optional, and is skipped when every row was refused, since there is nothing
    // left to compare.
    if (held.load && !built.rows.isEmpty()) {
        auto loading = held.load(built.rows);
        const Result<Held> holding = co_await std::move(loading);
        if (!self || !*alive)
            co_return;
        // Without the existing records duplicates cannot be recognised, so nothing is sent and
        // every parsed row counts as failed.
        if (!holding) {
            setCounts(0, int(parsed.size()));
            setMessages(built.refused + QStringList{kHeldUnreadable + holding.error()});
            endImport();
            co_return;
        }
        HeldRecords records = holding->records;
        present = dropHeld(built, records, holding->keyOf, held.said);
    }
    // Refusals and held rows can use up the whole sheet; the import then ends without a call to
    // the server.
    if (built.rows.isEmpty()) {
        endImportUnsent(built, present);
        co_return;
    }
    // The key is asked for only now, once the rows to send are settled.
    auto task = send(built.rows, KeyedWrite{m_key.forContent(built.content)});
    const Result<QJsonObject> answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    endImportAnswered(built, present, answer, 2, failurePrefix);
}

namespace {

// Describes the employee sheet to the shared dialog. requestRow also reads password, branch_id and
// username, which are not among the columns listed here.
ExcelImportShape employeeImportShape()
{
    ExcelImportShape s;
    s.title = QStringLiteral("Import Karyawan");
    s.subtitle = QStringLiteral("Unggah berkas Excel data karyawan");
    s.requiredColumns = {QStringLiteral("full_name"), QStringLiteral("role")};
    s.optionalColumns = {QStringLiteral("position"), QStringLiteral("base_salary"), QStringLiteral("join_date")};
    s.keyColumn = QStringLiteral("full_name");
    s.rowCap = 10000;
    s.previewCount = 5;
    s.previewHeading = [](int n) { return QStringLiteral("Pratinjau Karyawan (%1)").arg(n); };
    s.importButtonText = [](int) { return QStringLiteral("Impor Karyawan"); };
    s.previewLine = [](const ImportRow& row) {
        // The salary that goes out, so "3.500.000" is not previewed as Rp 0.
        const std::optional<double> salary = ImportEmployeesDialog::salaryOf(row);
        // A salary that cannot be read is previewed as typed, which shows the user the value that
        // requestRow will refuse.
        return ExcelPreviewLine{staff_import::rowText(row, QStringLiteral("full_name")),
                                staff_import::rowText(row, QStringLiteral("role")) + QStringLiteral(" • ")
                                    + staff_import::rowText(row, QStringLiteral("position")),
                                salary ? CurrencyFormatter::format(*salary) : staff_import::rowText(row, QStringLiteral("base_salary"))};
    };
    s.listedMessages = 1000;
    s.templateFileName = QStringLiteral("employee_import_template.xlsx");
    s.messagePrefix = QStringLiteral("Sistem: ");
    return s;
}

} // namespace

namespace {

// Whether a line of the server's errors names the sent row: by its full name, or by a row number
// ("Baris 3", "Row 3") counted from `base` (1, or 2 when the header row counts).
bool errorNamesRow(const QString& line, const QString& fullName, qsizetype index, int base)
{
    // A blank name must be skipped, because every string contains the empty string and each error
    // line would then name this row.
    if (!fullName.trimmed().isEmpty() && line.contains(fullName.trimmed(), Qt::CaseInsensitive))
        return true;
    // Accepts forms such as "Baris 3", "row #3" and "baris ke-3".
    static const QRegularExpression number(QStringLiteral(R"(\b(?:baris|row)(?:\s+ke-?)?\s*#?(\d+)\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Each number in the line is tried, as one line may name several rows. With base 2, "Row 3"
    // means index 1; with base 1 it means index 2.
    for (auto it = number.globalMatch(line); it.hasNext();)
        if (it.next().captured(1).toLongLong() == index + base)
            return true;
    return false;
}

} // namespace

// Works out from the server's counts and error lines which created accounts had no password in the
// sheet. An empty list means there are none; nullopt means it cannot be told, and the caller must
// then name nobody.
std::optional<QStringList> ImportEmployeesDialog::createdWithDefaultPassword(const QJsonArray& sent,
                                                                          const BulkImportResult& result)
{
    // Expects one flag per sent row, in the order sent.
    const auto withoutPassword = [&sent](const QList<bool>& refused) {
        QStringList names;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const QJsonObject row = sent.at(i).toObject();
            if (!refused.at(i) && row.value(QLatin1String("password")).toString().isEmpty())
                names.append(row.value(QLatin1String("full_name")).toString());
        }
        return names;
    };
    if (result.successCount <= 0)
        return QStringList();
    // When every row went through, no error line has to be matched.
    if (result.successCount == sent.size() && result.errorCount == 0)
        return withoutPassword(QList<bool>(sent.size(), false));
    // The errors must account for every refused row, under one way of counting rows; when both
    // ways do and disagree, or neither does, nobody can be named for sure.
    std::optional<QStringList> named;
    // Take three rows without passwords, two successes and the error "Baris 2" with no name. Base
    // 1 blames the second row and base 2 the first; both fit the count but name different people,
    // so the answer is nullopt.
    for (const int base : {1, 2}) {
        QList<bool> refused(sent.size(), false);
        qsizetype count = 0;
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const QString name = sent.at(i).toObject().value(QLatin1String("full_name")).toString();
            for (const QString& line : result.errors)
                if (errorNamesRow(line, name, i, base))
                    refused[i] = true;
            count += refused.at(i) ? 1 : 0;
        }
        // This way of counting leaves a different number of created rows than the server reported,
        // so it cannot be relied on.
        if (sent.size() - count != result.successCount)
            continue;
        const QStringList names = withoutPassword(refused);
        // The names are compared, not the flags: if the two ways blame different rows that both
        // carry a password, the list is the same and still certain.
        if (named && *named != names)
            return std::nullopt;
        named = names;
    }
    return named;
}

QString employeeImportDefaultPassword(const Preferences& preferences)
{
    return preferences.value(QLatin1String(kEmployeeImportDefaultPasswordKey), QStringLiteral("Tembrix579#")).toString();
}

ImportEmployeesDialog::ImportEmployeesDialog(ProviderContainer& container, QWidget* parent)
    : StaffImportDialog(container, employeeImportShape(), parent)
{
    setObjectName(QStringLiteral("ImportEmployeesDialog"));
    // The %1 in the last two texts is filled with the success and failure counts on each redraw.
    staff_import::applyTexts(this, {QStringLiteral("Wajib: full_name, role"),
                                    QStringLiteral("Opsional: position, base_salary, join_date"),
                                    QStringLiteral("⤓ Unduh Template"), QStringLiteral("%1 karyawan berhasil diimpor"),
                                    QStringLiteral("%1 karyawan gagal diimpor")});
    if (auto* link = findChild<QPushButton*>(QStringLiteral("downloadTemplateButton"))) {
        // Connections from this link to the dialog are removed first, so that one click runs only
        // the employee template.
        disconnect(link, &QPushButton::clicked, this, nullptr);
        connect(link, &QPushButton::clicked, this, [this] { _downloadTemplate(); });
    }
}

// A missing or empty salary counts as 0, while text that is no amount gives nullopt. The preview
// and requestRow both use this, so the amount shown is the amount sent.
std::optional<double> ImportEmployeesDialog::salaryOf(const ImportRow& row)
{
    const auto it = row.constFind(QStringLiteral("base_salary"));
    if (it == row.cend() || it->isEmpty())
        return 0.0;
    if (it->type() == WorkbookCell::Type::Text) {
        // ",-" closes an amount without cents ("Rp 4.250.000,-").
        static const QRegularExpression noCents(QStringLiteral(R"([,.]-\s*$)"));
        QString text = it->toText();
        text.remove(noCents);
        return CurrencyFormatter::parseAmount(text);
    }
    return it->toAmount();
}

// Checks salary first and then the join date, and reports only the first problem found. The role
// is judged later, in importRows, and a branch_id that is no whole number goes out as null.
Result<QJsonObject> ImportEmployeesDialog::requestRow(const ImportRow& row)
{
    const std::optional<qint64> branch = staff_import::wholeNumber(row, QStringLiteral("branch_id"));
    const std::optional<double> salary = salaryOf(row);
    if (!salary)
        return Err(QStringLiteral("gaji \"%1\" bukan jumlah uang").arg(staff_import::rowText(row, QStringLiteral("base_salary"))));
    if (*salary < 0)
        return Err(QStringLiteral("gaji tidak boleh negatif (%1)").arg(staff_import::rowText(row, QStringLiteral("base_salary"))));
    const std::optional<QString> joined = staff_import::dateText(row.value(QStringLiteral("join_date")));
    if (!joined)
        return Err(QStringLiteral("tanggal masuk \"%1\" tidak dikenali (gunakan YYYY-MM-DD)")
                       .arg(staff_import::rowText(row, QStringLiteral("join_date"))));
    // These keys are present even when their cells are empty. An empty password matters later: it
    // marks the accounts that get the default one.
    QJsonObject request{
        {QStringLiteral("full_name"), staff_import::rowText(row, QStringLiteral("full_name"))},
        {QStringLiteral("role"), staff_import::rowText(row, QStringLiteral("role"))},
        {QStringLiteral("position"), staff_import::rowText(row, QStringLiteral("position"))},
        {QStringLiteral("base_salary"), *salary},
        {QStringLiteral("join_date"), *joined},
        {QStringLiteral("password"), staff_import::rowText(row, QStringLiteral("password"))},
        {QStringLiteral("branch_id"), branch ? QJsonValue(*branch) : QJsonValue(QJsonValue::Null)},
    };
    // A sheet that names the sign-in (the staff export does) keeps it.
    if (const QString username = staff_import::rowText(row, QStringLiteral("username")).trimmed(); !username.isEmpty())
        request.insert(QStringLiteral("username"), username);
    return request;
}

// Builds the sample sheet, the guide and the branch list. The sample's headings must stay the
// names requestRow looks up; its second person leaves password and branch_id empty to show that
// they may be.
QList<WorkbookSheet> ImportEmployeesDialog::templateSheets(const WorkbookSheet& branches)
{
    WorkbookSheet employees;
    employees.name = QStringLiteral("Employees");
    employees.rows = {
        workbookTextRow({"full_name", "role", "position", "base_salary", "join_date", "password", "branch_id"}),
        workbookTextRow({"Dewi Lestari", "cashier", "Kasir Senior", "3500000", "2024-01-15", "Lorvenik486", "1"}),
        workbookTextRow({"Agus Pratama", "manager", "Store Manager", "5000000", "2023-11-01", "", ""}),
    };
    WorkbookSheet guide;
    guide.name = QStringLiteral("Petunjuk");
    // The shared default password is never written into a file that travels.
    guide.rows = {
        workbookTextRow({"Kolom", "Keterangan", "Wajib", "Contoh/Pilihan"}),
        workbookTextRow({"full_name", "Nama lengkap karyawan", "Ya", "Dewi Lestari"}),
        workbookTextRow({"role", "Hak akses di aplikasi", "Ya", "manager, hr, cashier, kitchen, finance, accounting"}),
        workbookTextRow({"position", "Jabatan/Posisi di toko", "Tidak", "Lead Barista"}),
        workbookTextRow({"base_salary", "Gaji pokok (angka saja)", "Tidak", "3500000"}),
        workbookTextRow({"join_date", "Tanggal masuk (Format: YYYY-MM-DD)", "Tidak", "2024-01-20"}),
        workbookTextRow({"password",
                         "Kata sandi login. Jika kosong, akun mendapat kata sandi bawaan toko (tanyakan ke pemilik atau HR)",
                         "Tidak", "TimKerjaHebat738"}),
        workbookTextRow({"branch_id", "ID Cabang (Dapat dilihat di sheet Daftar Cabang)", "Tidak", "1"}),
    };
    return {employees, guide, branches};
}

// Hands on the task of writeBranchTemplate instead of awaiting it, so this method needs no
// lifetime checks of its own.
QCoro::Task<> ImportEmployeesDialog::_downloadTemplate()
{
    return writeBranchTemplate(templateSheets, true);
}

// Narrows the rows in a fixed order: unreadable values, accounts that exist, usernames repeated in
// the sheet, then roles the user may not give. What remains is sent in one call.
QCoro::Task<> ImportEmployeesDialog::importRows()
{
    QPointer<ImportEmployeesDialog> self(this);
    auto alive = container().aliveFlag();
    auto repository = container().read(employeeRepositoryProvider);
    // Held by reference, so it is used only before the first wait; the allowed roles are worked
    // out into a list of their own. With nobody signed in, the roles are asked for an empty role.
    const std::optional<User>& signedIn = container().read(currentUserProvider);
    // The editor's rules: nobody hands out a role they could not give in the account editor.
    const QStringList allowed = AddEmployeeScreen::assignableRoles(signedIn ? signedIn->role() : QString());
    const QList<ImportRow> parsed = rows();
    const QList<int> sheetRows = this->sheetRows();
    beginImport();

    const RowRequest toRequest = [](const ImportRow& row) { return requestRow(row); };
    const auto name = [](const ImportRow& row) { return staff_import::rowText(row, QStringLiteral("full_name")); };
    auto building = buildBody([parsed, sheetRows, toRequest, name] { return requestBody(parsed, sheetRows, toRequest, name); });
    ImportBody built = co_await std::move(building);
    if (!self || !*alive)
        co_return;
    // Accounts the back office already has are not made again: by username where the sheet
    // gives one (an export read back), else by full name, the username being made from it.
    auto usersTask = repository->getUsers();
    const Result<RecordList<User>> users = co_await std::move(usersTask);
    if (!self || !*alive)
        co_return;
    // Going on without the user list could create accounts twice, so the import stops and all rows
    // count as failed.
    if (!users) {
        setCounts(0, int(parsed.size()));
        setMessages(built.refused + QStringList{kHeldUnreadable + users.error()});
        endImport();
        co_return;
    }
    // The prefixes keep the two kinds of key apart: a username "admin" does not match a person
    // whose full name is "Admin". Both sides are trimmed and lower-cased before comparing.
    HeldRecords accounts;
    for (const User& user : *users) {
        accounts.holdAll(QStringLiteral("u:") + user.username().trimmed().toLower());
        if (user.fullName())
            accounts.add(QStringLiteral("n:") + user.fullName()->trimmed().toLower());
    }
    // A row with a username is looked up by that alone, even if its full name matches an existing
    // account.
    const auto accountKey = [](const QJsonObject& row) {
        const QString username = row.value(QLatin1String("username")).toString().trimmed().toLower();
        return username.isEmpty() ? QStringLiteral("n:") + row.value(QLatin1String("full_name")).toString().trimmed().toLower()
                                  : QStringLiteral("u:") + username;
    };
    // These lines go to present and not to refused, so an account that already exists is reported
    // as skipped but does not count as a failure.
    QStringList present = dropHeld(built, accounts, accountKey, [](int sheetRow, const QJsonObject& row) {
        const QString username = row.value(QLatin1String("username")).toString();
        return QStringLiteral("Baris %1 (%2): akun sudah ada%3, dilewati")
            .arg(sheetRow)
            .arg(row.value(QLatin1String("full_name")).toString(),
                 username.isEmpty() ? QString() : QStringLiteral(" (username %1)").arg(username));
    });
    // One sign-in name is one account, also within the sheet.
    HeldRecords earlier;
    QHash<QString, int> firstRow;
    // Runs after existing accounts were dropped, so the first row of a username is the first one
    // still to be sent, and the message below refers to that row.
    for (qsizetype i = 0; i < built.rows.size(); ++i) {
        const QString username = built.rows.at(i).toObject().value(QLatin1String("username")).toString().trimmed().toLower();
        if (!username.isEmpty() && !firstRow.contains(username)) {
            firstRow.insert(username, built.sentRows.value(i));
            earlier.add(QStringLiteral("u:") + username);
        }
    }
    HeldRecords seen;
    // The key function changes state and depends on the rows coming in sheet order. For one
    // username in rows 4, 7 and 9, row 4 uses up the entry in earlier and gets no key; rows 7 and
    // 9 are put into seen and then match it.
    present += dropHeld(built, seen, [&earlier, &seen](const QJsonObject& row) {
        const QString username = row.value(QLatin1String("username")).toString().trimmed().toLower();
        if (username.isEmpty())
            return QString();
        const QString key = QStringLiteral("u:") + username;
        // The first row of a username goes; every later one is held back.
        if (earlier.take(key))
            return QString();
        seen.add(key);
        return key;
    }, [&firstRow](int sheetRow, const QJsonObject& row) {
        const QString username = row.value(QLatin1String("username")).toString();
        return QStringLiteral("Baris %1 (%2): username %3 sama dengan baris %4, dilewati")
            .arg(sheetRow)
            .arg(row.value(QLatin1String("full_name")).toString(), username)
            .arg(firstRow.value(username.trimmed().toLower()));
    });
    // Nobody hands out a role they could not give in the account editor (asked of the accounts
    // that would be made, not of those already there).
    ImportBody allowedRows;
    for (qsizetype i = 0; i < built.rows.size(); ++i) {
        const QJsonObject row = built.rows.at(i).toObject();
        const QString role = row.value(QLatin1String("role")).toString();
        const QString word = role.trimmed().toLower();
        // Compared trimmed and in lower case, so " Cashier" passes as cashier, but the role is
        // sent as written. A blank role is not judged here.
        if (word.isEmpty() || allowed.contains(word)) {
            allowedRows.rows.append(row);
            allowedRows.sentRows.append(built.sentRows.value(i));
            continue;
        }
        // Added to refused, so a role the user may not give counts as a failure, unlike a skipped
        // account.
        built.refused.append(QStringLiteral("Baris %1 (%2): peran \"%3\" tidak dapat Anda berikan")
                                 .arg(built.sentRows.value(i))
                                 .arg(row.value(QLatin1String("full_name")).toString(), role));
    }
    // Refusals in sheet order, however they were found.
    static const QRegularExpression leadingRow(QStringLiteral(R"(^Baris (\d+))"));
    // Compares the numbers and not the text, so row 9 comes before row 10. Lines for the same row
    // keep their order, and a line without a row number counts as 0 and comes first.
    std::stable_sort(built.refused.begin(), built.refused.end(), [](const QString& a, const QString& b) {
        return leadingRow.match(a).captured(1).toInt() < leadingRow.match(b).captured(1).toInt();
    });
    built.rows = allowedRows.rows;
    built.sentRows = allowedRows.sentRows;
    // Made again from the final rows, so that the key below belongs to exactly what is sent.
    built.content = QJsonDocument(built.rows).toJson(QJsonDocument::Compact);
    // A reference into built, so built.rows must not change from here until the import ends.
    const QJsonArray& body = built.rows;
    const QStringList refused = built.refused + present;
    // Counts refusals only; skipped accounts appear in the messages but in neither total.
    const int refusedCount = int(built.refused.size());
    const bool anyDefaultPassword = std::any_of(body.begin(), body.end(), [](const QJsonValue& row) {
        return row.toObject().value(QLatin1String("password")).toString().isEmpty();
    });
    if (body.isEmpty()) {
        setCounts(0, refusedCount);
        setMessages(refused);
        endImport();
        co_return;
    }
    const KeyedWrite write{m_key.forContent(built.content)};
    auto task = repository->bulkImportEmployees(body, write);
    const Result<QJsonObject> answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // A failed call says nothing about single rows, so all sent rows count as failed along with
    // the refused ones.
    if (!answer) {
        setCounts(0, int(body.size()) + refusedCount);
        setMessages(refused + QStringList{QStringLiteral("Sistem: ") + answer.error()});
        endImport();
        co_return;
    }
    const BulkImportResult result = BulkImportResult::fromJson(*answer);
    // The server counts within the rows it received; sentRows leads those positions back to the
    // rows of the sheet.
    QStringList lines = refused + staff_import::sheetNumbered(result.errors, built.sentRows);
    // Only accounts the server created are named; when its errors do not say which rows they
    // were, the notice names nobody rather than a refused row.
    const std::optional<QStringList> defaultPassword = createdWithDefaultPassword(body, result);
    // Known names are listed; if they are uncertain, a general notice appears only when some sent
    // row lacked a password. An empty list adds no line.
    if (defaultPassword && !defaultPassword->isEmpty())
        lines.append(QStringLiteral("Akun tanpa kata sandi di berkas mendapat kata sandi bawaan toko: ")
                     + defaultPassword->join(QStringLiteral(", ")));
    else if (!defaultPassword && anyDefaultPassword)
        lines.append(QStringLiteral("Akun baru tanpa kata sandi di berkas mendapat kata sandi bawaan toko"));
    // Rows refused here never reached the server, so they are added to its error count.
    setCounts(result.successCount, result.errorCount + refusedCount);
    setMessages(lines);
    endImport();
    if (result.successCount > 0)
        showSnackBar(QStringLiteral("%1 karyawan berhasil diimpor").arg(result.successCount), SnackBarKind::Success);
}
