#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"

class QWidget;

// Lets the user pick one existing file whose name ends in one of `extensions` ("xlsx", "xls").
// Nothing when cancelled; an error text when no dialog could be shown. Awaited, never a nested
// event loop. Tests override the provider with a picker that answers a path.
using FileOpenPicker =
    std::function<QCoro::Task<Result<std::optional<QString>>>(QWidget* parent, QString title, QStringList extensions)>;

extern const Provider<FileOpenPicker> fileOpenPickerProvider;

QCoro::Task<Result<std::optional<QString>>> pickFileWithDialog(QWidget* parent, QString title, QStringList extensions);

// The system's open dialog for one existing file, starting in `directory` with a name filter
// ("Images (*.png *.jpg)"). Nothing when cancelled.
QCoro::Task<std::optional<QString>> pickExistingFile(QWidget* parent, QString title, QString directory, QString filter);

// Opens a local file with the system's default application; false when nothing took it.
// Tests override the provider with a recorder.
using FileOpener = std::function<bool(const QString& path)>;

extern const Provider<FileOpener> fileOpenerProvider;
