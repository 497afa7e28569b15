/*
 * Builds the planner's shared style sheet snippets from the header's palette and gives the helpers
 * that format long Polish dates and make small styled widgets. Each snippet is a Qt style sheet
 * whose %N placeholders are filled by QString::arg in argument order, so reordering the arguments
 * moves colours between rules. The date helpers index the header's name lists by ISO weekday and
 * month number, which is why those lists begin with an empty entry. set_ink pairs a palette change
 * with the "ink" property, so both unstyled windows and the application's sheet show the colour.
 */
#include "gui/planner/planner_theme.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QVariant>

namespace vantorelle::planner_theme {

// The arguments fill, in order, the border, background, text, selection, hover border and focus
// border colours.
const QString SPIN_QSS = QStringLiteral(
    "QSpinBox, QDoubleSpinBox {"
    " border: 1px solid %1; border-radius: 6px; background: %2;"
    " font-weight: 600; font-size: 12px; color: %3; min-height: 20px;"
    " selection-background-color: %4; }"
    "QSpinBox:hover, QDoubleSpinBox:hover { border: 1px solid %5; }"
    "QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid %6; }"
    "QSpinBox::up-button, QSpinBox::down-button,"
    " QDoubleSpinBox::up-button, QDoubleSpinBox::down-button {"
    " width: 14px; border: none; background: transparent; }"
    // Styled buttons draw no arrows of their own: the chevrons of the
    // application's resources take their place.
    "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {"
    " image: url(:/vantorelle/assets/ui/chevron_up.png); width: 8px; height: 6px; }"
    "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {"
    " image: url(:/vantorelle/assets/ui/chevron_down.png); width: 8px; height: 6px; }")
    .arg(LINE, SURFACE, INK, ACCENT_LINE, FAINT, ACCENT);

const QString PRIMARY_BTN_QSS = QStringLiteral(
    "QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
    " padding: 10px 20px; font-weight: 600; font-size: 13px; }"
    "QPushButton:hover { background: %2; }"
    "QPushButton:disabled { background: %3; color: %4; }")
    .arg(ACCENT, ACCENT_DARK, LINE, FAINT);

const QString SUCCESS_BTN_QSS = QStringLiteral(
    "QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
    " padding: 10px 24px; font-weight: 700; font-size: 13px; }"
    "QPushButton:hover { background: %2; }")
    .arg(GREEN, GREEN_DARK);

const QString GHOST_BTN_QSS = QStringLiteral(
    "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
    " padding: 7px 12px; font-weight: 500; font-size: 12px; text-align: left; }"
    "QPushButton:hover { background: %4; border: 1px solid #cbd5e1; }"
    "QPushButton:disabled { color: %5; border: 1px solid %4; }")
    .arg(SURFACE, TEXT, LINE, LINE_SOFT, FAINT);

const QString GHOST_DANGER_BTN_QSS = QStringLiteral(
    "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
    " padding: 7px 12px; font-weight: 600; font-size: 12px; text-align: left; }"
    "QPushButton:hover { background: %4; border: 1px solid #fca5a5; }"
    "QPushButton:disabled { color: #d1d5db; border: 1px solid %5; }")
    .arg(SURFACE, RED_DARK, RED_LINE, RED_SOFT, LINE_SOFT);

const QString LINK_BTN_QSS = QStringLiteral(
    "QPushButton { background: transparent; color: %1; border: none; border-radius: 6px;"
    " padding: 5px 10px; font-weight: 600; font-size: 12px; }"
    "QPushButton:hover { background: %2; color: %3; }")
    .arg(MUTED, LINE_SOFT, INK);

QString format_date_pl(const QDate& date)
{
    // An invalid date returns before either name list is indexed.
    if (!date.isValid())
        return {};
    // For 2026-06-10, dayOfWeek() is 3 and month() is 6, which picks "Środa" and "czerwca" and
    // gives "Środa, 10 czerwca 2026".
    return QStringLiteral("%1, %2 %3 %4")
        .arg(POLISH_DAYS.at(date.dayOfWeek()))
        .arg(date.day())
        .arg(POLISH_MONTHS_GEN.at(date.month()))
        .arg(date.year());
}

QString format_date_str_pl(const QString& text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // Text that does not parse, an empty text included, comes back as it was, so callers can pass
    // any stored value without checking it first.
    if (!date.isValid())
        return text;
    return format_date_pl(date);
}

QString chip_qss(const QString& fg, const QString& bg, const QString& border)
{
    return QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 9px;"
                          " padding: 2px 10px; font-size: 11px; font-weight: 600;")
        .arg(fg, bg, border);
}

QLabel* section_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    label->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 700; color: %1;"
                                        " letter-spacing: 1px; background: transparent;")
                             .arg(MUTED));
    return label;
}

void set_ink(QWidget* widget, const QString& colour)
{
    if (widget == nullptr)
        return;
    if (colour.isEmpty()) {
        // A default-constructed QPalette has no roles set, so the widget falls back to what it
        // inherits.
        widget->setPalette(QPalette());
    } else {
        QPalette pal = widget->palette();
        pal.setColor(QPalette::WindowText, QColor(colour));
        pal.setColor(QPalette::Text, QColor(colour));
        widget->setPalette(pal);
    }
    // The palette is set on every call, but the property and repolish only when the colour
    // differs; an empty colour on a widget without the property compares equal, because an invalid
    // QVariant gives an empty string.
    if (widget->property("ink").toString() == colour)
        return;
    widget->setProperty("ink", colour.isEmpty() ? QVariant() : QVariant(colour));
    // Style sheets match dynamic properties when a widget is polished, so a change made after
    // polishing needs unpolish and polish; an unpolished widget picks up the property at its first
    // polish.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
}

QFrame* hline(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setMaximumHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(LINE_SOFT));
    return line;
}

} // namespace vantorelle::planner_theme
