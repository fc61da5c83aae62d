// The feature tables share one key space: a key two tables define shows one screen the other's
// text, so none may be defined twice.

#include <QtTest>

#include "l10n/app_localizations.h"

class LocalizedTextsTest : public QObject {
    Q_OBJECT
private slots:
    void noKeyIsDefinedByTwoTables() { QCOMPARE(AppLocalizations::keysDefinedTwice(), QStringList()); }
};

QTEST_GUILESS_MAIN(LocalizedTextsTest)
#include "tst_localized_texts.moc"
