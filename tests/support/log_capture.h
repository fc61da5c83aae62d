#pragma once

#include <QString>
#include <QStringList>

// Turns on the debug output of one logging category and collects its messages until destroyed,
// whatever QT_LOGGING_RULES says. One capture at a time.
class LogCapture {
public:
    explicit LogCapture(const char* category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    QString text() const { return messages().join(QLatin1Char('\n')); }
    void clear();
};
