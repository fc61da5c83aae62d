#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/providers/provider_container.h"

class QWidget;

// Lets the user pick one picture file; nothing when cancelled. On the desktop a file-open
// dialog for images; tests override the provider.
using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

extern const Provider<ImagePicker> imagePickerProvider;

QCoro::Task<std::optional<QString>> pickImageWithFileDialog(QWidget* parent);
