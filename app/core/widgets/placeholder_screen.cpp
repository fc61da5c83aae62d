#include "core/widgets/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"

namespace {
const L10nTable placeholderTexts({
    {"placeholderNotAvailable", "This feature is not available yet.", "Fitur ini belum tersedia."},
});
}

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_title = new QLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPointSize(18);
    f.setBold(true);
    m_title->setFont(f);
    // Looked up once, here, in the language current at construction; nothing in this class
    // refreshes the note afterwards.
    m_note = new QLabel(AppLocalizations::current().text("placeholderNotAvailable"), this);
    m_note->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_note);
    layout->addStretch();
    setAccessibleName(title);
    // The navigator's header shows it when the screen is pushed.
    setWindowTitle(title);
}
