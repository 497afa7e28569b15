#pragma once

// Colours, style snippets and long Polish dates shared by every planner
// screen (and by the settings, data tools and document settings dialogs).

#include <QDate>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QWidget;

namespace vantorelle::planner_theme {

// Palette. Individual (per-patient) diets use a violet family written as
// literals where it is used.
inline const QString INK = QStringLiteral("#18241f");
inline const QString TEXT = QStringLiteral("#3b4742");
inline const QString MUTED = QStringLiteral("#6b7771");
inline const QString FAINT = QStringLiteral("#9aa6a0");
inline const QString LINE = QStringLiteral("#e4e9e6");
inline const QString LINE_SOFT = QStringLiteral("#eff3f1");
inline const QString BG = QStringLiteral("#f4f7f5");
inline const QString SURFACE = QStringLiteral("#ffffff");
inline const QString ROW_ALT = QStringLiteral("#eef4f1");
inline const QString BAND = QStringLiteral("#dcefe6");
inline const QString ACCENT = QStringLiteral("#0d9488");
inline const QString ACCENT_DARK = QStringLiteral("#0f766e");
inline const QString ACCENT_SOFT = QStringLiteral("#effaf6");
inline const QString ACCENT_LINE = QStringLiteral("#b7e4d6");
inline const QString GREEN = QStringLiteral("#059669");
inline const QString GREEN_DARK = QStringLiteral("#047857");
inline const QString GREEN_SOFT = QStringLiteral("#ecfdf5");
inline const QString AMBER = QStringLiteral("#b45309");
inline const QString AMBER_SOFT = QStringLiteral("#fdf3e3");
inline const QString AMBER_LINE = QStringLiteral("#f5dfb0");
inline const QString RED = QStringLiteral("#dc2626");
inline const QString RED_DARK = QStringLiteral("#b91c1c");
inline const QString RED_SOFT = QStringLiteral("#fef2f2");
inline const QString RED_LINE = QStringLiteral("#fecaca");

// Weekday names by ISO weekday (Monday 1 .. Sunday 7); index 0 is empty.
inline const QStringList POLISH_DAYS{
    QString(),
    QStringLiteral("Poniedziałek"),
    QStringLiteral("Wtorek"),
    QStringLiteral("Środa"),
    QStringLiteral("Czwartek"),
    QStringLiteral("Piątek"),
    QStringLiteral("Sobota"),
    QStringLiteral("Niedziela"),
};

// Month names in the genitive, by month number (1 .. 12); index 0 is empty.
inline const QStringList POLISH_MONTHS_GEN{
    QString(),
    QStringLiteral("stycznia"),
    QStringLiteral("lutego"),
    QStringLiteral("marca"),
    QStringLiteral("kwietnia"),
    QStringLiteral("maja"),
    QStringLiteral("czerwca"),
    QStringLiteral("lipca"),
    QStringLiteral("sierpnia"),
    QStringLiteral("września"),
    QStringLiteral("października"),
    QStringLiteral("listopada"),
    QStringLiteral("grudnia"),
};

// Style sheet snippets (see the .cpp for what each draws).
extern const QString SPIN_QSS;
extern const QString PRIMARY_BTN_QSS;
extern const QString SUCCESS_BTN_QSS;
extern const QString GHOST_BTN_QSS;
extern const QString GHOST_DANGER_BTN_QSS;
extern const QString LINK_BTN_QSS;

// "Środa, 10 czerwca 2026"; empty text for an invalid date.
QString format_date_pl(const QDate& date);

// format_date_pl of a "yyyy-MM-dd" text; anything else is returned unchanged.
QString format_date_str_pl(const QString& text);

// The style of a small pill label.
QString chip_qss(const QString& fg, const QString& bg, const QString& border = QStringLiteral("transparent"));

// A caption label: upper case, 10 px, bold, muted, spaced letters.
QLabel* section_label(const QString& text, QWidget* parent = nullptr);

// Gives a widget's text a colour of its own: the palette (for windows
// without the application's style sheet) and the "ink" property, which the
// application's sheet styles for each of the planner's text colours (its
// "color" of every widget would otherwise replace the palette). An empty
// colour returns the widget to the inherited one. The widget is styled
// again when the colour changes after it was shown.
void set_ink(QWidget* widget, const QString& colour);

// A 1 px horizontal separator in LINE_SOFT.
QFrame* hline(QWidget* parent = nullptr);

} // namespace vantorelle::planner_theme
