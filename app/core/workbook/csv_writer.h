#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// CSV as RFC 4180 writes it: fields separated by ",", records ended by CRLF, a field holding a
// comma, a double quote, CR or LF enclosed in double quotes with its quotes doubled. UTF-8.
class CsvWriter {
public:
    static QString field(const QString& value);
    // A text cell a spreadsheet program would read as a formula (it starts with =, +, -, @, a tab
    // or a CR) gets a leading apostrophe, so it shows as the text it is and never runs. For cells
    // of outside text only: a number written by us passes unchanged.
    static QString neutralizeFormula(const QString& value);
    static QString record(const QStringList& fields);
    // Every record followed by CRLF; with bom, a UTF-8 byte order mark first (spreadsheet programs
    // then read the text as UTF-8).
    static QByteArray encode(const QList<QStringList>& records, bool bom = false);
};
