/*
 * Picks a file through a dialog, or opens one with the system's default application, behind two
 * providers that hand out plain functions. pickFileWithDialog() builds a name filter and awaits
 * pickExistingFile(), which in turn awaits the dialog.
 */
#include "core/platform/file_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QStandardPaths>
#include <QUrl>

#include "core/widgets/dialogs.h"

QCoro::Task<Result<std::optional<QString>>> pickFileWithDialog(QWidget* parent, QString title, QStringList extensions)
{
    QStringList patterns;
    // For "xlsx" and "xls" the filter becomes "xlsx, xls (*.xlsx *.xls)"; Qt takes the patterns
    // from the parentheses, separated by spaces.
    for (const QString& e : extensions)
        patterns.append(QStringLiteral("*.") + e);
    const QString filter = QStringLiteral("%1 (%2)").arg(extensions.join(QStringLiteral(", ")), patterns.join(QLatin1Char(' ')));
    auto picking = pickExistingFile(parent, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
    const std::optional<QString> file = co_await std::move(picking);
    co_return Result<std::optional<QString>>(file);
}

QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* parent, QString title, QString directory, QString filter)
{
    auto* dialog = new QFileDialog(parent, title, directory, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const std::optional<QString> file = co_await showDialog(dialog, [](QFileDialog& d) {
        const QStringList files = d.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    });
    // An accepted dialog without a selected file yields an empty string; it ends as nullopt like a
    // cancelled one, so callers have one case to test.
    if (!file || file->isEmpty())
        co_return std::nullopt;
    co_return *file;
}

const Provider<FileOpenPicker> fileOpenPickerProvider(QStringLiteral("fileOpenPickerProvider"),
                                                      [](Ref&) -> FileOpenPicker { return pickFileWithDialog; });

const Provider<FileOpener> fileOpenerProvider(QStringLiteral("fileOpenerProvider"), [](Ref&) -> FileOpener {
    return [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
});
