#pragma once

// Text the app did not write (the back office, a workbook, a file, another user) is shown as text.
// A QLabel left at Qt::AutoText reads anything that looks like HTML as rich text, and rich text
// opens the pictures it names, local paths and network shares included, on the UI thread. So every
// label of the application, tooltips and message boxes included, shows plain text unless it asked
// for rich text itself with setTextFormat(Qt::RichText) (its outside parts then go through
// toHtmlEscaped). The switch is made as the label is polished: before it is measured or drawn.
// Installed on every application as it starts (the app library does it for its host and tests).

class QCoreApplication;

void installPlainTextLabels(QCoreApplication& app);
bool plainTextLabelsInstalled();
