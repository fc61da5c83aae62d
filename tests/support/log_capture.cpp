/*
 * Collects one logging category's messages through a process-wide message handler and category
 * filter; both hooks are plain functions, so their state lives in file-level globals, and the
 * destructor restores the hooks it displaced.
 */
#include "support/log_capture.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

namespace {

QByteArray g_category;
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void captureFilter(QLoggingCategory* category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    // Runs after the previous filter, so this setting has the last word for the captured category.
    if (g_category == category->categoryName())
        category->setEnabled(QtDebugMsg, true);
}

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && g_category == context.category) {
        g_messages.append(message);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

LogCapture::LogCapture(const char* category)
{
    // Set before the hooks go in: installFilter() passes existing categories through the filter
    // straight away.
    g_category = category;
    g_messages.clear();
    g_previousHandler = qInstallMessageHandler(captureHandler);
    g_previousFilter = QLoggingCategory::installFilter(captureFilter);
}

LogCapture::~LogCapture()
{
    QLoggingCategory::installFilter(g_previousFilter);
    qInstallMessageHandler(g_previousHandler);
    g_category.clear();
    g_messages.clear();
}

QStringList LogCapture::messages() const
{
    return g_messages;
}

void LogCapture::clear()
{
    g_messages.clear();
}
