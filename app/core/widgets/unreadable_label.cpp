/*
 * Creates the message line of a list and fills it with either the unreadable records or a load
 * error. Both go through showLine(), so text, accessible name and visibility change together, and
 * an empty text hides the line.
 */
#include "core/widgets/unreadable_label.h"

#include <QLabel>

#include "core/theme/app_theme.h"
#include "core/utils/record_list.h"

QLabel* makeUnreadableLabel(const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Error texts go in here, and plain format keeps any markup characters in them from being read
    // as HTML.
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(16, 4, 16, 4);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    label->hide();
    return label;
}

namespace {

void showLine(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

void showUnreadable(QLabel* label, const QString& noun, const UnreadableRecords& unreadable)
{
    showLine(label, unreadableRecordsText(noun, unreadable));
}

void showLoadFailure(QLabel* label, const QString& list, const QString& error)
{
    showLine(label, QStringLiteral("Daftar %1 tidak dapat dimuat: %2").arg(list, error));
}
