#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <initializer_list>

// The two language tables. Keys live in per-feature tables (l10n/*_strings.cpp) that register
// themselves, so features never edit one shared file.
struct LocalizedText {
    const char* key;
    const char* en;
    const char* id;
};

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;
    virtual QString localeName() const = 0;
    // The text of a key in this table; "%1".. placeholders are filled with QString::arg by callers.
    virtual QString text(const char* key) const = 0;
    QString operator()(const char* key) const { return text(key); }

    static bool isSupported(const QString& localeName);
    // The table for "en" or "id" (language code only; country and script are ignored).
    static const AppLocalizations& lookup(const QString& localeName);
    // The table the app shows: Indonesian, the locale the root view fixes.
    static const AppLocalizations& current();
    // The table of code that runs outside a screen: the shown one when a message bar is
    // mounted, else English.
    static const AppLocalizations& forMessages();
    // The QLocale of this table's language: dates, day and month names, digit grouping.
    QLocale locale() const;
    // The date patterns of lists, reports and the books that name no locale keep English month
    // and weekday names in both languages (US English, the date formatter's own default).
    static QLocale dateFormatterLocale();
    // Keys two feature tables both define (the later one wins, so one screen shows the other's
    // text); empty in a sound build.
    static QStringList keysDefinedTwice();
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
    QString text(const char* key) const override;
};

class AppLocalizationsId final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("id"); }
    QString text(const char* key) const override;
};

// How the root view installs a table: "en" and "id" only; tables never change while running.
class AppLocalizationsDelegate {
public:
    static bool isSupported(const QString& localeName) { return AppLocalizations::isSupported(localeName); }
    static const AppLocalizations& load(const QString& localeName) { return AppLocalizations::lookup(localeName); }
    static bool shouldReload() { return false; }
};

// Registers a feature's table at load time: static const L10nTable t({{"key","en","id"},...});
class L10nTable {
public:
    L10nTable(std::initializer_list<LocalizedText> entries);
};

// Installed by the UI kit: whether the root message bar is mounted.
void setMessageBarMounted(bool mounted);
bool isMessageBarMounted();
