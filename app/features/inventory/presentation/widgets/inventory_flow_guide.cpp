/*
 * Builds a fixed help sheet and opens it as a bottom sheet. Its column holds a handle, a header
 * with a close button and one row per step, each row pairing a painted marker with a title and a
 * text. The marker is as tall as its row, so its line reaches the next row's circle. The close
 * button only emits closeRequested; showInventoryFlowGuide turns that signal into dismissing the
 * sheet around the guide.
 */
#include "features/inventory/presentation/widgets/inventory_flow_guide.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/dialogs.h"
#include "features/inventory/presentation/inventory_icons.h"
#include "features/inventory/presentation/inventory_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"

namespace {

// The step's icon in a tinted circle, with a 2 px light grey line down to the next step.
class StepMarker : public QWidget {
public:
    StepMarker(InventoryIcon icon, QColor color, bool line, QWidget* parent)
        : QWidget(parent), m_icon(icon), m_color(color), m_line(line)
    {
        // The width equals the circle's diameter, and the minimum height keeps a short row from
        // cutting the circle. The expanding vertical policy lets the marker grow with the row,
        // which is what gives the line its length.
        setFixedWidth(40);
        setMinimumHeight(40);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_line) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(InventoryColors::lightGrey));
            // Starts under the 40 px circle and runs to the widget's bottom: a row 90 px high gets
            // a 50 px line. At x 19 with width 2 it is centred in the 40 px column.
            p.drawRect(QRectF(19, 40, 2, height() - 40));
        }
        // Only this copy is made translucent; the icon below still uses the full colour.
        QColor tint = m_color;
        tint.setAlphaF(0.1);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(0, 0, 40, 40));
        p.drawPixmap(QRect(10, 10, 20, 20), inventoryIconPixmap(m_icon, m_color, 20));
    }

private:
    InventoryIcon m_icon;
    QColor m_color;
    bool m_line;
};

} // namespace

InventoryFlowGuide::InventoryFlowGuide(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("InventoryFlowGuide"));
    setAccessibleName(inventoryText("invGuideTitle"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 24);
    // No spacing between rows, since a gap here would break the marker line; the distance between
    // steps is made inside each row instead.
    column->setSpacing(0);
    column->addWidget(new StandardSheetHandle(this));
    auto* close = makeSheetCloseButton(this);
    close->setObjectName(QStringLiteral("guideCloseButton"));
    connect(close, &QToolButton::clicked, this, &InventoryFlowGuide::closeRequested);
    column->addWidget(new SectionHeader(inventoryText("invGuideTitle"), QString(), close, this));
    column->addSpacing(12);

    struct Step {
        const char* title;
        const char* text;
        InventoryIcon icon;
        QRgb color;
    };
    // The title and text are keys for inventoryText, and the array order is the order on screen.
    const Step steps[] = {
        {"invGuideStep1Title", "invGuideStep1Text", InventoryIcon::Box, InventoryColors::blue},
        {"invGuideStep2Title", "invGuideStep2Text", InventoryIcon::Lorry, InventoryColors::orange},
        {"invGuideStep3Title", "invGuideStep3Text", InventoryIcon::Factory, InventoryColors::brand},
        {"invGuideStep4Title", "invGuideStep4Text", InventoryIcon::Chart, InventoryColors::purple},
    };
    const int n = int(std::size(steps));
    for (int i = 0; i < n; ++i) {
        // With four steps this holds for i = 0 to 2, so the last marker has no line running on to
        // nothing.
        const bool line = i + 1 < n;
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("guideStep"));
        row->setProperty("hasLine", line);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(16);
        h->addWidget(new StepMarker(steps[i].icon, QColor::fromRgba(steps[i].color), line, row));
        auto* texts = new QVBoxLayout();
        // The 24 px gap to the next step belongs to the row, so it lengthens the marker's line as
        // well. The last row needs none because the column has its own bottom margin.
        texts->setContentsMargins(0, 0, 0, line ? 24 : 0);
        texts->setSpacing(4);
        auto* title = new QLabel(inventoryText(steps[i].title), row);
        title->setObjectName(QStringLiteral("guideStepTitle"));
        QFont tf = title->font();
        tf.setPixelSize(16);
        tf.setBold(true);
        title->setFont(tf);
        texts->addWidget(title);
        auto* text = new QLabel(inventoryText(steps[i].text), row);
        text->setObjectName(QStringLiteral("guideStepText"));
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        QFont df = text->font();
        df.setPixelSize(13);
        text->setFont(df);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(InventoryColors::midGrey));
        text->setPalette(pal);
        texts->addWidget(text);
        // Keeps both labels at the top when the row is taller than they are.
        texts->addStretch(1);
        h->addLayout(texts, 1);
        row->setAccessibleName(title->text());
        row->setAccessibleDescription(text->text());
        m_steps.append(row);
        column->addWidget(row);
    }
}

void InventoryFlowGuide::paintEvent(QPaintEvent*)
{
    // Its own white sheet with top corners of radius 24.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = rect();
    // The shape reaches 24 px past the bottom and the clip cuts that part off, so only the top
    // corners look round. At height 300 the path ends at 324 and its lower curves begin at 300.
    path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
    p.setClipRect(r);
    p.fillPath(path, Qt::white);
}

QCoro::Task<void> showInventoryFlowGuide(QWidget* parent)
{
    auto* guide = new InventoryFlowGuide();
    // The enclosing sheet is looked up on the click, because the guide is not in one yet when this
    // is connected. With the guide as context, the connection ends with it.
    QObject::connect(guide, &InventoryFlowGuide::closeRequested, guide, [guide] {
        if (auto* sheet = ModalBottomSheet::of(guide))
            sheet->dismiss();
    });
    // The guide draws its own handle and heading, so the sheet gets no title of its own.
    BottomSheetOptions options;
    // A QCoro task starts running when it is called, so the sheet opens here and the await only
    // waits for its end.
    auto task = showModalBottomSheet(parent, guide, options);
    co_await std::move(task);
}
