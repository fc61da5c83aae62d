#pragma once

// Stand-ins for the system's file dialogs and file opener in screen tests.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/platform/file_dialogs.h"

// A file picker that answers with `next` as it is when asked; empty: the user cancelled.
inline FileOpenPicker pickerAnswering(const QString& next)
{
    return [&next](QWidget*, QString, QStringList) -> QCoro::Task<Result<std::optional<QString>>> {
        const QString file = next;
        co_return file.isEmpty() ? std::optional<QString>() : std::optional<QString>(file);
    };
}

// A file opener that notes each path in `opened` and succeeds.
inline FileOpener openerNoting(QStringList& opened)
{
    return [&opened](const QString& path) {
        opened.append(path);
        return true;
    };
}
