/*
 * Takes a picked workbook to rows and sends them as one bulk import, showing each stage in a
 * dialog. A pick runs _pickFile(), _parseExcel() and readPickedWorkbook(), which leave the kept
 * rows in m_rows; the import button runs _import() and importRows(), which build a body and pass
 * it to the shape's sendBulk. Handlers change the state fields and then call refresh(), which sets
 * the widgets from them. Reading, pairing and encoding run on the background pool, so the
 * coroutines check that the dialog still exists before they touch it again.
 */
#include "core/widgets/excel_import_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

#include "core/utils/background_pool.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/providers/provider_container.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "core/workbook/workbook_writer.h"
#include "l10n/app_localizations.h"

namespace {

// Every text of the dialog follows the user's language, so no line mixes the two.
const L10nTable excelImportTexts({
    {"xlImportRequired", "Required: ", "Wajib: "},
    {"xlImportOptional", "Optional: ", "Opsional: "},
    {"xlImportDownloadTemplate", "Download Template", "Unduh Template"},
    {"xlImportReading", "Reading file", "Membaca file"},
    {"xlImportProgress", "Import progress", "Kemajuan impor"},
    {"xlImportPickFile", "Click to select Excel file\n.xlsx or .xls", "Klik untuk memilih file Excel\n.xlsx atau .xls"},
    {"xlImportProgressCount", "Importing... %1/%2", "Mengimpor... %1/%2"},
    {"xlImportSucceeded", "✓ %1 imported", "✓ %1 berhasil diimpor"},
    {"xlImportFailedCount", "✗ %1 failed", "✗ %1 gagal"},
    {"xlImportRowsLeftOut", "Only the first %1 rows are read: %2 more rows were left out",
     "Hanya %1 baris pertama yang dibaca: %2 baris lainnya dilewati"},
    {"xlImportPickFailed", "Failed to pick file: ", "Gagal memilih file: "},
    // The reader's reasons are English, so their prefix stays English too (one language a line).
    {"xlImportParseFailed", "Failed to parse Excel: ", "Failed to parse Excel: "},
    {"xlImportNoSheets", "The workbook has no sheets", "The workbook has no sheets"},
    {"xlImportEmpty", "Excel file is empty", "File Excel kosong"},
    {"xlImportMissingColumn", "Missing required column: ", "Kolom wajib tidak ada: "},
    {"xlImportUnavailable", "Import is not available", "Impor tidak tersedia"},
    {"xlImportWriteFailed", "Failed to write %1: %2", "Gagal menulis %1: %2"},
    {"xlImportNoViewer", "Template saved to: %1 (no application opens it here)",
     "Template disimpan di: %1 (tidak ada aplikasi untuk membukanya)"},
    {"xlImportMoreMessages", "... and %1 more", "... dan %1 lainnya"},
    {"xlImportCreatedUpdated", "Created: %1, Updated: %2", "Dibuat: %1, Diperbarui: %2"},
    {"xlImportCancel", "Cancel", "Batal"},
    {"xlImportClose", "Close", "Tutup"},
    {"xlImportImporting", "Importing...", "Mengimpor..."},
    {"xlImportTemplateSaved", "Template saved to: %1", "Template disimpan di: %1"},
    {"xlImportTemplateFailed", "Failed to create template: %1", "Gagal membuat template: %1"},
    {"xlImportPickTitle", "Choose an Excel file", "Pilih file Excel"},
});

QString excelImportText(const char* key)
{
    return AppLocalizations::current().text(key);
}

QLabel* excelImportLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setWordWrap(true);
    // Labels here also carry messages that come from outside the dialog; as plain text, markup in
    // them is shown and not rendered.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A preview line shows the start of a cell; a cell may hold tens of thousands of characters.
constexpr qsizetype kPreviewChars = 200;

ElidedLabel* previewLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new ElidedLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // A cell of 50,000 characters becomes 200 and a "…" before the label measures it. The label's
    // tooltip and accessible name hold this shortened text too.
    label->setFullText(text.size() > kPreviewChars ? text.left(kPreviewChars) + QChar(0x2026) : text);
    return label;
}

// A column of labels that scrolls inside the dialog, so the dialog never outgrows the screen.
QScrollArea* scrollingColumn(QWidget* parent, const char* objectName, QVBoxLayout** column)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QLatin1String(objectName));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The layout is put on the inner widget before setWidget(), as QScrollArea needs in order to
    // size it; the area then owns the widget.
    auto* inside = new QWidget(area);
    *column = new QVBoxLayout(inside);
    (*column)->setContentsMargins(0, 0, 0, 0);
    area->setWidget(inside);
    return area;
}

} // namespace

QString importRowText(const ImportRow& row, const QString& key)
{
    // A column the row does not have reads as empty text. This is usual for short rows, since
    // pairing stops at a row's last cell.
    const auto it = row.constFind(key);
    return it == row.cend() ? QString() : it->toText();
}

// Three outcomes: a valid day, a null QDate for a blank cell, and no value for something that is
// not a day. Callers must test both the optional and the date to tell "left blank" from "wrong".
std::optional<QDate> importDay(const WorkbookCell& cell)
{
    switch (cell.type()) {
    case WorkbookCell::Type::Empty:
        return QDate();
    case WorkbookCell::Type::Date:
        // A time of day alone sits on the serial's day zero.
        if (cell.dateValue().date() < QDate(1900, 1, 1))
            return std::nullopt;
        return cell.dateValue().date();
    // In Excel's usual day count 45292.5 is noon on 1 January 2024, and the day alone is kept; 0.5
    // is a time without a day and gives no value.
    case WorkbookCell::Type::Number:
        // A date cell whose style was lost reads as its serial day.
        if (cell.numberValue() >= 1)
            if (const std::optional<QDateTime> day = dateFromSerial(cell.numberValue()))
                return day->date();
        return std::nullopt;
    case WorkbookCell::Type::Text: {
        const QString text = cell.toText().trimmed();
        if (text.isEmpty())
            return QDate();
        // The day comes first: "5/3/24" is 5 March 2024. The year is two or four digits, and the
        // whole text must match.
        static const QRegularExpression dayMonthYear(QStringLiteral(R"(^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4}|\d{2})$)"));
        if (const QRegularExpressionMatch m = dayMonthYear.match(text); m.hasMatch()) {
            int year = m.captured(3).toInt();
            // Two digits are taken as this century, so "99" is 2099.
            if (m.captured(3).size() == 2)
                year += 2000;
            const QDate day(year, m.captured(2).toInt(), m.captured(1).toInt());
            // Text of the right shape with an impossible day, such as "31/02/2024", ends here with
            // no value.
            return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
        }
        // ISO: the day alone, or with a time after "T" or a blank.
        static const QRegularExpression iso(QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})(?:[T ]\d{1,2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$)"));
        // A time and an offset are checked for their shape but do not move the day:
        // "2024-03-05T23:30:00Z" is 5 March whatever the local time zone.
        if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch()) {
            const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
            return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
        }
        return std::nullopt;
    }
    case WorkbookCell::Type::Boolean:
    case WorkbookCell::Type::Error:
        break;
    }
    return std::nullopt;
}

// Turns row numbers in the service's messages, which count the rows sent, into the sheet's own.
// `base` is the number the service gives the first row sent. With base 1 and sent rows 2, 5 and 9,
// "row 3: no name" becomes "row 9: no name".
QStringList sheetNumberedErrors(const QStringList& errors, const QList<int>& sentRows, int base)
{
    static const QRegularExpression number(QStringLiteral(R"(\b(baris|row)(\s+)(\d+)\b)"), QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& line : errors) {
        QString renumbered;
        // The end of what has been copied so far; the text between two matches is carried over
        // from here.
        qsizetype from = 0;
        for (auto it = number.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qint64 sent = m.captured(3).toLongLong() - base;
            renumbered += line.mid(from, m.capturedStart() - from);
            // A number outside the rows sent is left as written, since it cannot be matched to a
            // sheet row.
            renumbered += sent >= 0 && sent < sentRows.size()
                              ? m.captured(1) + m.captured(2) + QString::number(sentRows.at(sent))
                              : m.captured(0);
            from = m.capturedEnd();
        }
        out.append(renumbered + line.mid(from));
    }
    return out;
}

ExcelImportDialog::ExcelImportDialog(ProviderContainer& container, ExcelImportShape shape, QWidget* parent)
    : QDialog(parent), m_container(container), m_shape(std::move(shape))
{
    setObjectName(QStringLiteral("ExcelImportDialog"));
    setWindowTitle(m_shape.title);
    setAccessibleName(m_shape.title);
    setMinimumWidth(520);
    // The widgets must all exist before the first refresh(), which uses them without checking for
    // null.
    buildView();
    refresh();
}

ExcelImportDialog::~ExcelImportDialog()
{
    cancelReading();
}

void ExcelImportDialog::cancelReading()
{
    // There is no flag until a first file is read. It is shared with the reader, so setting it
    // works even if the dialog goes before the reader looks at it.
    if (m_readCancel)
        m_readCancel->store(true);
}

// Closing through accept or reject comes through here, so a reading is told to stop at once and
// does not run on until the dialog is deleted.
void ExcelImportDialog::done(int result)
{
    cancelReading();
    QDialog::done(result);
}

// Builds the widgets once, in the order they stand in the dialog. What depends on the state
// (texts, visibility, what is enabled) is left to refresh().
void ExcelImportDialog::buildView()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    // Header
    auto* header = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    auto* title = new QLabel(m_shape.title, this);
    title->setObjectName(QStringLiteral("importTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    titles->addWidget(title);
    titles->addWidget(excelImportLabel(m_shape.subtitle, this, "importSubtitle"));
    header->addLayout(titles, 1);
    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("importCloseButton"));
    m_closeButton->setText(QStringLiteral("✕"));
    m_closeButton->setAccessibleName(excelImportText("xlImportClose"));
    m_closeButton->setToolTip(excelImportText("xlImportClose"));
    connect(m_closeButton, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(m_closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    // Information box
    auto* info = new QFrame(this);
    info->setObjectName(QStringLiteral("importInfoBox"));
    info->setFrameShape(QFrame::StyledPanel);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->addWidget(excelImportLabel(excelImportText("xlImportRequired") + m_shape.requiredColumns.join(QStringLiteral(", ")),
                                       info, "importRequired"));
    if (!m_shape.optionalColumns.isEmpty())
        infoColumn->addWidget(excelImportLabel(
            excelImportText("xlImportOptional") + m_shape.optionalColumns.join(QStringLiteral(", ")), info, "importOptional"));
    m_templateLink = new QPushButton(excelImportText("xlImportDownloadTemplate"), info);
    m_templateLink->setObjectName(QStringLiteral("downloadTemplateButton"));
    m_templateLink->setFlat(true);
    m_templateLink->setCursor(Qt::PointingHandCursor);
    // A shape without template sheets has nothing to write, so its link is greyed.
    m_templateLink->setEnabled(!m_shape.templateSheets.isEmpty());
    connect(m_templateLink, &QPushButton::clicked, this, [this] { _downloadTemplate(); });
    infoColumn->addWidget(m_templateLink, 0, Qt::AlignLeft);
    column->addWidget(info);

    // File zone
    m_fileZone = new QPushButton(this);
    m_fileZone->setObjectName(QStringLiteral("importFileZone"));
    m_fileZone->setMinimumHeight(72);
    m_fileZone->setCursor(Qt::PointingHandCursor);
    connect(m_fileZone, &QPushButton::clicked, this, [this] {
        if (!m_importing)
            _pickFile();
    });
    column->addWidget(m_fileZone);

    m_errorBox = excelImportLabel(QString(), this, "importErrorBox");
    m_errorBox->setStyleSheet(QStringLiteral("color: #B3261E;"));
    column->addWidget(m_errorBox);

    m_parsingBar = new QProgressBar(this);
    m_parsingBar->setObjectName(QStringLiteral("importParsingIndicator"));
    // A percentage, filled by the timer in readPickedWorkbook().
    m_parsingBar->setRange(0, 100);
    m_parsingBar->setTextVisible(false);
    m_parsingBar->setAccessibleName(excelImportText("xlImportReading"));
    column->addWidget(m_parsingBar);

    // Preview: its lines scroll in the room the dialog has left
    m_preview = new QFrame(this);
    m_preview->setObjectName(QStringLiteral("importPreview"));
    auto* previewColumn = new QVBoxLayout(m_preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    m_previewHeading = new QLabel(m_preview);
    m_previewHeading->setObjectName(QStringLiteral("importPreviewHeading"));
    QFont hf = m_previewHeading->font();
    hf.setBold(true);
    m_previewHeading->setFont(hf);
    previewColumn->addWidget(m_previewHeading);
    QVBoxLayout* lines = nullptr;
    m_previewScroll = scrollingColumn(m_preview, "importPreviewScroll", &lines);
    // A layout of its own inside the scrolling column: rebuildPreview() can empty it whole while
    // the stretch below it stays.
    m_previewLines = new QVBoxLayout();
    lines->addLayout(m_previewLines);
    lines->addStretch(1);
    previewColumn->addWidget(m_previewScroll, 1);
    // The preview alone has a stretch factor, so spare height goes to it and not to the other
    // boxes.
    column->addWidget(m_preview, 1);

    // Result box
    m_resultBox = new QFrame(this);
    m_resultBox->setObjectName(QStringLiteral("importResultBox"));
    m_resultBox->setFrameShape(QFrame::StyledPanel);
    auto* resultColumn = new QVBoxLayout(m_resultBox);
    m_progress = new QProgressBar(m_resultBox);
    m_progress->setObjectName(QStringLiteral("importProgress"));
    m_progress->setAccessibleName(excelImportText("xlImportProgress"));
    resultColumn->addWidget(m_progress);
    m_progressLabel = excelImportLabel(QString(), m_resultBox, "importProgressLabel");
    resultColumn->addWidget(m_progressLabel);
    m_successLabel = excelImportLabel(QString(), m_resultBox, "importSuccessLabel");
    m_successLabel->setStyleSheet(QStringLiteral("color: #1B7F3B;"));
    resultColumn->addWidget(m_successLabel);
    m_failureLabel = excelImportLabel(QString(), m_resultBox, "importFailureLabel");
    m_failureLabel->setStyleSheet(QStringLiteral("color: #B3261E;"));
    resultColumn->addWidget(m_failureLabel);
    QVBoxLayout* messages = nullptr;
    m_messageScroll = scrollingColumn(m_resultBox, "importMessagesScroll", &messages);
    m_messageList = excelImportLabel(QString(), m_messageScroll->widget(), "importMessages");
    messages->addWidget(m_messageList);
    messages->addStretch(1);
    resultColumn->addWidget(m_messageScroll);
    column->addWidget(m_resultBox);

    // Buttons
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_leftButton = new QPushButton(this);
    m_leftButton->setObjectName(QStringLiteral("importCancelButton"));
    // While a file is read, Cancel stops the reading and keeps the dialog open.
    connect(m_leftButton, &QPushButton::clicked, this, [this] {
        if (m_parsing)
            cancelReading();
        else
            reject();
    });
    buttons->addWidget(m_leftButton);
    m_rightButton = new QPushButton(this);
    m_rightButton->setObjectName(QStringLiteral("importButton"));
    m_rightButton->setDefault(true);
    connect(m_rightButton, &QPushButton::clicked, this, [this] { _import(); });
    buttons->addWidget(m_rightButton);
    column->addLayout(buttons);
}

// Sets the view from the state fields, so it has to follow each change to them. It also fits the
// dialog's height to what is now visible, and tells listeners with stateChanged().
void ExcelImportDialog::refresh()
{
    if (m_pickedFile) {
        const QString& path = *m_pickedFile;
        // Shows the file's name alone: "/data/in/students.xlsx" becomes "✓ students.xlsx". A path
        // without a slash is shown whole.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        m_fileZone->setText(QStringLiteral("✓ ") + (slash < 0 ? path : path.mid(slash + 1)));
    } else {
        m_fileZone->setText(excelImportText("xlImportPickFile"));
    }
    // The prompt has two lines; a screen reader gets the first as the name.
    m_fileZone->setAccessibleName(m_fileZone->text().section(QLatin1Char('\n'), 0, 0));
    m_fileZone->setEnabled(!m_importing);

    m_errorBox->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    m_parsingBar->setVisible(m_parsing);
    if (!m_parsing)
        m_parsingBar->setValue(0);

    const bool showPreview = !m_rows.isEmpty() && !m_parsing;
    m_preview->setVisible(showPreview);

    // Rows skipped without failing are said too.
    const bool showResult = m_importing || m_successCount > 0 || m_failureCount > 0 || !m_messages.isEmpty();
    m_resultBox->setVisible(showResult);
    // Progress is the number of rows with an outcome. A message set without a count does not move
    // the bar.
    const int done = m_successCount + m_failureCount;
    m_progress->setVisible(m_importing);
    m_progressLabel->setVisible(m_importing);
    if (m_importing) {
        // The range never becomes 0 to 0, which QProgressBar would show as a busy bar without an
        // end.
        m_progress->setRange(0, qMax(1, int(m_rows.size())));
        // Counts from the service could pass the number of rows, and QProgressBar ignores a value
        // beyond its range.
        m_progress->setValue(qMin(done, int(m_rows.size())));
        m_progressLabel->setText(excelImportText("xlImportProgressCount").arg(done).arg(m_rows.size()));
    }
    m_successLabel->setVisible(!m_importing && showResult);
    m_successLabel->setText(excelImportText("xlImportSucceeded").arg(m_successCount));
    m_failureLabel->setVisible(!m_importing && m_failureCount > 0);
    m_failureLabel->setText(excelImportText("xlImportFailedCount").arg(m_failureCount));
    // A negative limit is raised to 0, as mid() would take -1 to mean the whole list. With a limit
    // of 10 and 12 messages, ten are listed, followed by "... and 2 more".
    QStringList listed = m_messages.mid(0, qMax(0, m_shape.listedMessages));
    // The rest are counted, so no failed row goes unsaid.
    if (m_messages.size() > listed.size())
        listed.append(excelImportText("xlImportMoreMessages").arg(m_messages.size() - listed.size()));
    m_messageScroll->setVisible(!m_importing && !listed.isEmpty());
    m_messageList->setVisible(!m_importing && !listed.isEmpty());
    m_messageList->setText(listed.join(QLatin1Char('\n')));
    // A few lines show at once; more scroll.
    m_messageScroll->setFixedHeight(m_messageList->fontMetrics().lineSpacing() * int(qBound(qsizetype(1), listed.size(), qsizetype(6))) + 8);

    // Once a row has been imported there is nothing left to cancel, so the button offers to close.
    m_leftButton->setText(m_successCount == 0 ? excelImportText("xlImportCancel") : excelImportText("xlImportClose"));
    m_leftButton->setEnabled(!m_importing);
    m_rightButton->setText(m_importing ? excelImportText("xlImportImporting")
                                       : (m_shape.importButtonText ? m_shape.importButtonText(int(m_rows.size()))
                                                                   : QString::number(m_rows.size())));
    // After any success Import stays off, so the same rows are not sent twice; a run in which none
    // succeeded can be tried again.
    m_rightButton->setEnabled(!m_rows.isEmpty() && !m_importing && m_successCount == 0);
    fitToScreen();
    Q_EMIT stateChanged();
}

void ExcelImportDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    fitToScreen();
}

// As tall as the content, at most nine tenths of the screen and of the window it opens over: the
// preview and the messages scroll, the buttons and the counts stay in view. A dialog placed while
// small and grown since is moved back up so that all of it stays on the screen.
void ExcelImportDialog::fitToScreen()
{
    int limit = QWIDGETSIZE_MAX;
    QRect available;
    if (QScreen* shown = screen()) {
        available = shown->availableGeometry();
        limit = available.height();
    }
    if (parentWidget() && parentWidget()->window()->isVisible())
        limit = qMin(limit, parentWidget()->window()->height());
    // With 1000 pixels of screen and a parent window 800 high, the limit is 720. The smallest
    // usable height then wins over it, and the screen's own height, applied next, wins over both.
    limit = qMax(limit * 9 / 10, minimumSizeHint().height());
    // The difference between frame and content is the title bar and borders, which count against
    // the screen too; it is taken into account once the dialog is visible.
    if (available.isValid())
        limit = qMin(limit, available.height() - (isVisible() ? frameGeometry().height() - height() : 0));
    // Set even while hidden, so that the first showing already keeps to it; resizing waits until
    // the dialog is visible.
    setMaximumHeight(limit);
    if (!isVisible())
        return;
    resize(width(), qMin(sizeHint().height(), limit));
    keepOnScreen();
}

void ExcelImportDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A growing dialog keeps its top left corner, so its lower edge may have passed the end of the
    // screen.
    keepOnScreen();
}

void ExcelImportDialog::keepOnScreen()
{
    QScreen* shown = screen();
    // A hidden dialog has no settled place, and one embedded in another widget is placed by its
    // parent.
    if (!shown || !isVisible() || !isWindow())
        return;
    const QRect available = shown->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    // QRect's bottom is the last pixel inside it, hence the + 1: with the screen ending at 1079
    // and a frame 500 high, the top goes to 580 and the frame ends at 1079.
    if (frame.bottom() > available.bottom())
        to.setY(available.bottom() - frame.height() + 1);
    if (frame.right() > available.right())
        to.setX(available.right() - frame.width() + 1);
    // The top and left edges are checked last, so a frame larger than the screen keeps its title
    // bar in view and runs over at the far side.
    to.setY(qMax(to.y(), available.top()));
    to.setX(qMax(to.x(), available.left()));
    if (to != frame.topLeft())
        move(pos() + (to - frame.topLeft()));
}

void ExcelImportDialog::rebuildPreview()
{
    // takeAt() gives up the layout item but does not delete the widget it holds, so both are
    // deleted here.
    while (QLayoutItem* item = m_previewLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int n = int(m_rows.size());
    m_previewHeading->setText(m_shape.previewHeading ? m_shape.previewHeading(n) : QString::number(n));
    // A shape without a previewLine function still gets its rows, with empty texts.
    for (int i = 0; i < n && i < m_shape.previewCount; ++i) {
        const ExcelPreviewLine line = m_shape.previewLine ? m_shape.previewLine(m_rows.at(i)) : ExcelPreviewLine{};
        auto* row = new QFrame(m_preview);
        row->setObjectName(QStringLiteral("importPreviewLine"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 2, 4, 2);
        auto* texts = new QVBoxLayout();
        auto* t = previewLabel(line.title, row, "previewTitle");
        QFont bf = t->font();
        bf.setBold(true);
        t->setFont(bf);
        texts->addWidget(t);
        if (!line.subtitle.isEmpty())
            texts->addWidget(previewLabel(line.subtitle, row, "previewSubtitle"));
        h->addLayout(texts, 1);
        if (!line.trailing.isEmpty()) {
            auto* trailing = previewLabel(line.trailing, row, "previewTrailing");
            // ElidedLabel ignores its text's width by default, which beside the stretched column
            // could leave it next to nothing. Preferred asks for the text's width, and the maximum
            // keeps a long one from crowding the title.
            trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            trailing->setMaximumWidth(240);
            h->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        m_previewLines->addWidget(row);
    }
    // With 120 rows and a preview of 5, the line reads "... and 115 more".
    if (n > m_shape.previewCount)
        m_previewLines->addWidget(excelImportLabel(QStringLiteral("... and %1 more").arg(n - m_shape.previewCount),
                                               m_preview, "previewMore"));
    if (m_rowsLeftOut > 0)
        m_previewLines->addWidget(excelImportLabel(
            excelImportText("xlImportRowsLeftOut").arg(m_shape.rowCap).arg(m_rowsLeftOut),
            m_preview, "previewLeftOut"));
}

QCoro::Task<> ExcelImportDialog::_pickFile()
{
    if (m_importing)
        co_return;
    // The dialog or the container may go while the file chooser is open, so both are watched and
    // tested together after the wait.
    QPointer<ExcelImportDialog> self(this);
    auto alive = m_container.aliveFlag();
    const FileOpenPicker picker = m_container.read(fileOpenPickerProvider);
    auto task = picker(this, excelImportText("xlImportPickTitle"), QStringList{QStringLiteral("xlsx"), QStringLiteral("xls")});
    const Result<std::optional<QString>> picked = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // A failed pick shows its reason but leaves an earlier file and its rows as they were.
    if (!picked) {
        m_error = excelImportText("xlImportPickFailed") + picked.error();
        m_readFailure = ReadFailure::PickFailed;
        m_readFailureDetail = picked.error();
        refresh();
        co_return;
    }
    // The user closed the chooser without a choice; nothing changes.
    if (!picked->has_value())
        co_return;
    m_pickedFile = **picked;
    m_error.reset();
    // The old rows go before the new file is read, so that a file that fails to read cannot leave
    // them ready for import under its name.
    m_rows.clear();
    m_sheetRows.clear();
    m_rowsLeftOut = 0;
    refresh();
    auto parse = _parseExcel();
    co_await std::move(parse);
}

// Reads the picked file, checks its first sheet and pairs each row with the header. Each way out,
// good or bad, clears m_parsing and refreshes, except when the dialog itself is gone.
QCoro::Task<> ExcelImportDialog::_parseExcel()
{
    if (!m_pickedFile)
        co_return;
    m_parsing = true;
    m_error.reset();
    refresh();

    // Stores the text to show, and apart from it the kind and detail of the failure, which do not
    // depend on the language. It works on the dialog directly, so after a wait it may be called
    // only once `self` has been tested.
    auto fail = [this](const QString& text, ReadFailure kind = ReadFailure::Unreadable, const QString& detail = {}) {
        m_error = text;
        m_readFailure = kind;
        m_readFailureDetail = detail;
        m_parsing = false;
        refresh();
    };
    QPointer<ExcelImportDialog> self(this);
    auto reading = readPickedWorkbook();
    const Result<Workbook> book = co_await std::move(reading);
    if (!self)
        co_return;
    // Stopped by the user: the file is forgotten and the zone asks for one again. After the other
    // failures the file's name stays in the zone.
    if (!book && book.error() == kWorkbookReadCancelled) {
        m_pickedFile.reset();
        fail(kWorkbookReadCancelled, ReadFailure::Unreadable, kWorkbookReadCancelled);
        co_return;
    }
    if (!book) {
        fail(excelImportText("xlImportParseFailed") + book.error(), ReadFailure::Unreadable, book.error());
        co_return;
    }
    if (book->sheets.isEmpty()) {
        fail(excelImportText("xlImportParseFailed") + excelImportText("xlImportNoSheets"), ReadFailure::NoSheets);
        co_return;
    }
    const WorkbookSheet sheet = book->sheets.first();
    if (sheet.rows.isEmpty()) {
        fail(excelImportText("xlImportEmpty"), ReadFailure::Empty);
        co_return;
    }
    // Headings are compared in lower case and without outer blanks: " Name " matches "name". The
    // shape's column names therefore have to be lower case, and the same form is the key of each
    // ImportRow.
    QStringList header;
    for (const WorkbookCell& cell : sheet.rows.first())
        header.append(cell.toText().toLower().trimmed());
    // Stops at the first missing column, in the shape's order.
    for (const QString& required : m_shape.requiredColumns) {
        if (!header.contains(required)) {
            fail(excelImportText("xlImportMissingColumn") + required, ReadFailure::MissingColumn, required);
            co_return;
        }
    }
    // Up to a million rows paired with the header: off the window's thread.
    struct Kept {
        QList<ImportRow> rows;
        QList<int> sheetRows;
        int leftOut = 0;
    };
    // Only what pairing needs goes to the worker; the future is awaited as a statement of its own.
    const int rowCap = m_shape.rowCap;
    const QString keyColumn = m_shape.keyColumn;
    const std::function<bool(const ImportRow&)> keepRow = m_shape.keepRow;
    // The worker gets copies and no pointer to the dialog, which may be destroyed while it runs.
    // This holds for what keepRow captures too, as it is called on that thread.
    QFuture<Kept> pairing = QtConcurrent::run(backgroundPool(), [sheet, header, rowCap, keyColumn, keepRow] {
        Kept k;
        // Row 0 is the header, so r is also the number of the data row: r up to rowCap looks at no
        // more than rowCap data rows. Those dropped as empty still count towards the cap.
        for (qsizetype r = 1; r < sheet.rows.size() && r <= rowCap; ++r) {
            const WorkbookRow& cells = sheet.rows.at(r);
            ImportRow row;
            // Stops at the shorter of the two: missing cells give no entry, and cells beyond the
            // last heading are dropped.
            for (qsizetype c = 0; c < header.size() && c < cells.size(); ++c)
                row.insert(header.at(c), cells.at(c));
            // The shape's own test decides when there is one. Otherwise a row needs text in the
            // key column, or, without a key column, at least one cell that is not empty.
            const bool keep = keepRow             ? keepRow(row)
                              : keyColumn.isEmpty()
                                  ? std::any_of(row.cbegin(), row.cend(), [](const WorkbookCell& c) { return !c.isEmpty(); })
                                  : !importRowText(row, keyColumn).isEmpty();
            if (keep) {
                k.rows.append(std::move(row));
                // The row number as a spreadsheet shows it: r = 1, the first under the header, is
                // row 2. Appended together with the row, so one index fits both lists.
                k.sheetRows.append(int(r) + 1);
            }
        }
        // Rows past the cap, including any read but beyond it.
        k.leftOut = sheet.rowsLeftOut;
        // Starts at the first row the loop above did not look at; rows that are empty are not
        // counted as left out.
        for (qsizetype r = rowCap + 1; r < sheet.rows.size(); ++r)
            if (!sheet.rows.at(r).isEmpty())
                ++k.leftOut;
        return k;
    });
    const Kept kept = co_await pairing;
    if (!self)
        co_return;
    m_rows = kept.rows;
    m_sheetRows = kept.sheetRows;
    m_rowsLeftOut = kept.leftOut;
    m_parsing = false;
    // The lines are built before refresh(), which shows the preview and measures the dialog with
    // them in it. m_parsing is already off, or the preview would stay hidden.
    rebuildPreview();
    refresh();
}

// Reads the chosen file on the background pool with the shape's limits, and moves the reading bar
// meanwhile. Failures, a stopped reading among them, come back as the result's error for the
// caller to show.
QCoro::Task<Result<Workbook>> ExcelImportDialog::readPickedWorkbook()
{
    if (!m_pickedFile)
        co_return Err(QStringLiteral("No file chosen"));
    cancelReading();
    // A new flag for each reading: the one before keeps its own, set just above. Clearing and
    // reusing a single flag could let the old reading run on.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // The worker writes the percentage and a timer on the dialog's thread reads it, so no widget
    // is touched from the worker. A value missed between two ticks does not matter.
    auto percent = std::make_shared<std::atomic<int>>(0);
    m_readCancel = cancel;
    WorkbookReadOptions options;
    options.limits = m_shape.limits;
    options.firstSheetOnly = true;
    options.maxRows = m_shape.rowCap + 1;  // the header and the capped data rows; the rest is only counted
    options.cancel = cancel;
    options.progress = [percent](int p) { percent->store(p, std::memory_order_relaxed); };
    const QString path = *m_pickedFile;
    QPointer<QProgressBar> bar(m_parsingBar);
    // Lives in the coroutine, so polling ends with the reading. The connection also ends with the
    // dialog, and `bar` is tested in case the bar has gone.
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, this, [bar, percent] {
        if (bar)
            bar->setValue(percent->load(std::memory_order_relaxed));
    });
    poll.start();
    QFuture<Result<Workbook>> future = QtConcurrent::run(backgroundPool(), [path, options] { return readWorkbook(path, options); });
    // From here on nothing of the dialog is used, so there is no test for it; the caller makes its
    // own.
    Result<Workbook> book = co_await future;
    co_return book;
}

QCoro::Task<> ExcelImportDialog::_import()
{
    // Also stops a second import started while one is running, by whatever way the call came.
    if (m_rows.isEmpty() || m_importing)
        co_return;
    QPointer<ExcelImportDialog> self(this);
    auto task = importRows();
    co_await std::move(task);
    // Tells listeners when the whole import is over, whatever its outcome; a dialog destroyed
    // meanwhile says nothing.
    if (self)
        Q_EMIT self->importFinished();
}

// Sends the rows as objects of text, each column's heading being the key. Between beginImport()
// and endImport() it waits twice, for the body and for the answer, and gives up silently if the
// dialog or the container went meanwhile.
QCoro::Task<> ExcelImportDialog::importRows()
{
    QPointer<ExcelImportDialog> self(this);
    auto alive = m_container.aliveFlag();
    // Comes before the first wait, so m_importing already holds when the event loop can deliver
    // another click.
    beginImport();
    const QList<ImportRow> rows = m_rows;
    auto building = buildBody([rows] {
        ImportBody built;
        for (const ImportRow& row : rows) {
            QJsonObject object;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                object.insert(it.key(), it->toText());
            built.rows.append(object);
        }
        return built;
    });
    const ImportBody built = co_await std::move(building);
    // A reference into `built`, which the coroutine keeps until it ends and therefore through the
    // sending.
    const QJsonArray& body = built.rows;
    if (!self || !*alive)
        co_return;
    const int sent = int(rows.size());
    // Without a way to send, the rows count as failed, so the user sees a reason and not an
    // unchanged dialog.
    if (!m_shape.sendBulk) {
        setMessages({m_shape.messagePrefix + excelImportText("xlImportUnavailable")});
        setCounts(0, sent);
        endImport();
        co_return;
    }
    auto task = m_shape.sendBulk(body);
    const Result<BulkImportResult> result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (result) {
        setCounts(result->successCount, result->errorCount);
        setMessages(result->errors);
    } else {
        // The request failed as a whole and says nothing of single rows, so all that were sent
        // count as failed.
        setCounts(0, sent);
        setMessages({m_shape.messagePrefix + result.error()});
    }
    // Comes after the counts and messages: their labels stay hidden while m_importing holds, so
    // the result appears complete.
    endImport();
}

// Runs `build` and the JSON encoding on the background pool. `build` must bring its data with it
// by value and must not touch the dialog or its widgets, as it runs on another thread.
QCoro::Task<ExcelImportDialog::ImportBody> ExcelImportDialog::buildBody(std::function<ImportBody()> build)
{
    QFuture<ImportBody> building = QtConcurrent::run(backgroundPool(), [build = std::move(build)] {
        ImportBody body = build();
        // Encoded from the finished rows, so what `build` itself put into content is overwritten.
        // The two must keep describing the same rows.
        body.content = QJsonDocument(body.rows).toJson(QJsonDocument::Compact);
        return body;
    });
    ImportBody body = co_await building;
    co_return body;
}

// Takes the rows whose key is held out of the body and returns one line about each. Rows without a
// key always stay. With sheet rows 2, 3 and 4 and the middle one held, sentRows becomes 2 and 4,
// so the second row in an answer still leads to sheet row 4.
QStringList ExcelImportDialog::dropHeld(ImportBody& body, HeldRecords& held,
                                       const std::function<QString(const QJsonObject&)>& keyOf,
                                       const std::function<QString(int sheetRow, const QJsonObject&)>& said)
{
    QStringList lines;
    QJsonArray kept;
    QList<int> keptRows;
    for (qsizetype i = 0; i < body.rows.size(); ++i) {
        const QJsonObject row = body.rows.at(i).toObject();
        // value() gives 0 when sentRows is shorter than the rows, where at() would be out of
        // range.
        const int sheetRow = body.sentRows.value(i);
        const QString key = keyOf(row);
        if (!key.isEmpty() && held.take(key)) {
            lines.append(said(sheetRow, row));
            continue;
        }
        kept.append(row);
        keptRows.append(sheetRow);
    }
    // When rows were dropped, the encoded content is made anew to match them; otherwise the body
    // is left untouched and the encoding is spared.
    if (!lines.isEmpty()) {
        body.rows = kept;
        body.sentRows = keptRows;
        body.content = QJsonDocument(kept).toJson(QJsonDocument::Compact);
    }
    return lines;
}

// Clears the counts and messages of an earlier attempt, so a retry does not add to them, and
// switches the view to progress.
void ExcelImportDialog::beginImport()
{
    m_importing = true;
    m_successCount = 0;
    m_failureCount = 0;
    m_messages.clear();
    refresh();
}

// For imports that settle one row at a time: each call moves the progress bar by one row.
void ExcelImportDialog::recordSuccess()
{
    ++m_successCount;
    refresh();
}

// One message for each failed row keeps the list in step with the count.
void ExcelImportDialog::recordFailure(const QString& message)
{
    ++m_failureCount;
    m_messages.append(message);
    refresh();
}

void ExcelImportDialog::setMessages(QStringList messages)
{
    m_messages = std::move(messages);
    refresh();
}

void ExcelImportDialog::setCounts(int success, int failure)
{
    m_successCount = success;
    m_failureCount = failure;
    refresh();
}

// Swaps the progress bar for the counts and messages and makes the buttons usable again.
void ExcelImportDialog::endImport()
{
    m_importing = false;
    refresh();
}

// Ends an import in which nothing was sent. Refused rows count as failures while held ones are
// just listed: 2 refused and 3 held give "✗ 2 failed" and five messages.
void ExcelImportDialog::endImportUnsent(const ImportBody& built, const QStringList& held)
{
    setCounts(0, int(built.refused.size()));
    setMessages(built.refused + held);
    endImport();
}

// Ends an import that was sent, adding the rows refused beforehand to what the service reports: 8
// imported and 2 errors with 1 refused row show as 8 and 3. Held rows are listed but not counted.
void ExcelImportDialog::endImportAnswered(const ImportBody& built, const QStringList& held, const Result<QJsonObject>& answer,
                                          int base, const QString& failurePrefix)
{
    const int refused = int(built.refused.size());
    if (answer) {
        const BulkImportResult result = BulkImportResult::fromJson(*answer);
        setCounts(result.successCount, result.errorCount + refused);
        // The service's lines alone are renumbered; the refused and held lines go in as they came.
        setMessages(built.refused + held + sheetNumberedErrors(result.errors, built.sentRows, base));
    } else {
        // No usable answer, so the rows sent count as failed together with those refused.
        setCounts(0, int(built.rows.size()) + refused);
        setMessages(built.refused + held + QStringList{failurePrefix + answer.error()});
    }
    endImport();
}

QCoro::Task<> ExcelImportDialog::_downloadTemplate()
{
    QPointer<ExcelImportDialog> self(this);
    // Holds the guarded pointer and not the dialog, so the snack bar can appear without it; the
    // signal is sent only if the dialog still exists.
    auto fail = [self](const QString& error) {
        showSnackBar(excelImportText("xlImportTemplateFailed").arg(error), SnackBarKind::Error);
        if (self)
            Q_EMIT self->templateFailed(error);
    };
    // Encoded before the disk is touched, so a failure here leaves a template saved earlier as it
    // was.
    const Result<QByteArray> bytes = encodeWorkbook(m_shape.templateSheets);
    if (!bytes) {
        fail(bytes.error());
        co_return;
    }
    const QString folder = documentsDirectory();
    // The outcome is not tested here: a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + m_shape.templateFileName;
    // QSaveFile replaces the target only in commit(), which is reached after a complete write. A
    // full disk therefore does not leave half a template or spoil an earlier one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
        fail(excelImportText("xlImportWriteFailed").arg(QDir::toNativeSeparators(path), out.errorString()));
        co_return;
    }
    // The file is written: a missing viewer is a note beside where it was saved, not a failure.
    const FileOpener opener = m_container.read(fileOpenerProvider);
    // An empty opener counts as no viewer.
    const bool opened = opener && opener(path);
    showSnackBar(excelImportText(opened ? "xlImportTemplateSaved" : "xlImportNoViewer").arg(QDir::toNativeSeparators(path)),
                 SnackBarKind::Success);
    if (self)
        Q_EMIT self->templateSaved(path);
}
