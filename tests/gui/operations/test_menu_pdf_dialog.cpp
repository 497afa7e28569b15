/*
 * Tests the dialog that prepares the menus for one date. It lists the diets with data on that date
 * grouped by ward, and gives each diet a tick box plus a title edit and a dish edit for every
 * active meal. It prefills these from saved texts or from planned products and shows a preview
 * that follows every change. Generating asks for a folder, saves every diet's texts and then
 * writes one PDF per ward of ticked diets, stopping with an error box at the first file it cannot
 * write. init gives each test a fresh ServicesFixture holding the Day data and an empty temporary
 * folder. Each message box is armed with click_in_next_message_box before the call that shows it.
 */
#include "gui/operations/menu_pdf_dialog.h"

#include "core/documents/document_export.h"
#include "core/services/menu_service.h"
#include "core/shell/app_config.h"
#include "gui/operations/document_settings_dialog.h"
#include "support/docs/pdf_tools.h"
#include "support/gui/modal_answers.h"
#include "support/services/services_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace vantorelle;

namespace {

// DATE is the date every fixture row is written for; EMPTY_DATE has no census, plans or texts.
const QString DATE = QStringLiteral("2026-05-04");
const QString EMPTY_DATE = QStringLiteral("2026-05-11");
// The expected names of the two files written for DATE, one per ward.
const QString INTERNA_PDF = QStringLiteral("Jadlospis_Interna_2026-05-04.pdf");
const QString CHIRURGIA_PDF = QStringLiteral("Jadlospis_Chirurgia_2026-05-04.pdf");
// Markup typed into a dish; the tests expect it to appear as literal text and never as an image
// element.
const QString INJECTION = QStringLiteral("<img src=\"file:///etc/passwd\">");

// A day of two wards: Interna with three diets (one of them added last),
// Chirurgia with one, the caregivers diet with a census, and a diet of the
// ward that has nothing on the day.
struct Day {
    // Diet ids returned by the fixture and filled in by make_day.
    qint64 podstawowa = 0;
    qint64 cukrzycowa = 0;
    qint64 plynna = 0;
    qint64 lekkostrawna = 0;
    qint64 caregivers = 0;
    qint64 unused = 0;

    // Maps a data-row key to its diet id. Any key other than the first three gives lekkostrawna,
    // and the caregivers and unused diets cannot be reached this way.
    qint64 id(const QString& key) const
    {
        if (key == QLatin1String("podstawowa"))
            return podstawowa;
        if (key == QLatin1String("cukrzycowa"))
            return cukrzycowa;
        if (key == QLatin1String("plynna"))
            return plynna;
        return lekkostrawna;
    }
};

// Builds the day: six diets over three wards, census rows for five of them, plans and texts.
// Lekkostrawna has sort order 4, after Chirurgia's Płynna at 3, yet it is listed under Interna,
// which shows that wards come in order of first appearance. Bezglutenowa gets neither a census row
// nor a plan.
Day make_day(testing::ServicesFixture& fx)
{
    Day day;
    day.caregivers = fx.add_diet("SYSTEM", "Opiekunowie", false, std::nullopt, 0);
    day.podstawowa = fx.add_diet("Interna", "Podstawowa", false, std::nullopt, 1);
    day.cukrzycowa = fx.add_diet("Interna", "Cukrzycowa", false, std::nullopt, 2);
    day.plynna = fx.add_diet("Chirurgia", "Płynna", false, std::nullopt, 3);
    day.lekkostrawna = fx.add_diet("Interna", "Lekkostrawna", false, std::nullopt, 4);
    day.unused = fx.add_diet("Interna", "Bezglutenowa", false, std::nullopt, 5);

    const qint64 oats = fx.add_product("Płatki owsiane", {{"kcal", 370.0}, {"protein_total", 13.0}});
    const qint64 milk = fx.add_product("Mleko 2%", {{"kcal", 51.0}, {"protein_total", 3.4}});
    const qint64 apple = fx.add_product("Jabłko", {{"kcal", 52.0}});

    // Every diet except the unused one gets a census row, so five diets have data on DATE.
    for (qint64 diet : {day.caregivers, day.podstawowa, day.cukrzycowa, day.plynna, day.lekkostrawna}) {
        fx.add_census(DATE, diet, 10, 1);
    }
    // The last argument orders the items, and the draft lists them in that order: Płatki owsiane
    // 50g, then Mleko 2% 250g.
    fx.add_plan(DATE, day.podstawowa, "SNIADANIE", oats, 50, 0);
    fx.add_plan(DATE, day.podstawowa, "SNIADANIE", milk, 250, 1);
    // The 12.5 g amount appears in the draft as Jabłko 12.5g.
    fx.add_plan(DATE, day.cukrzycowa, "OBIAD", apple, 12.5, 0);
    fx.add_plan(DATE, day.plynna, "KOLACJA", milk, 200, 0);
    // The caregivers diet also has a plan and a census row, so its absence from the dialog does
    // not come from missing data.
    fx.add_plan(DATE, day.caregivers, "OBIAD", apple, 100, 0);

    // Stored with padding; the dialog shows it trimmed.
    fx.add_text(DATE, day.podstawowa, "SNIADANIE", "  Owsianka  ", "  Płatki owsiane na mleku \n");
    // A title with an all-space dish, so the dish is prefilled from the planner draft instead.
    fx.add_text(DATE, day.cukrzycowa, "OBIAD", "Jabłko", "   ");
    return day;
}

// Types text the way a keyboard does, Polish letters included.
void type_text(QWidget* widget, const QString& text)
{
    // Each character goes as Key_unknown carrying its text, so Polish letters arrive as typed.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Reads texts back through a new MenuService, so the checks see what reached storage rather than
// what the dialog holds.
MenuTextsMap stored_texts(qint64 diet_id)
{
    MenuService service;
    return service.get_menu_texts(DATE, diet_id);
}

QStringList folder_entries(const QString& folder)
{
    // Hidden and system entries are listed too, sorted by name, so any leftover or half-written
    // file would show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Files are written quietly: the after-save notice only confirms.
void quiet_notice()
{
    // With open_after set to none, no written file is opened. remember_last lets the chosen folder
    // be kept, which the folder-dialog test checks.
    app_config::set_export_preferences({{"directory", ""}, {"remember_last", true}, {"open_after", "none"}});
}

} // namespace

class TestMenuPdfDialog : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Each test starts from a new fixture and a new day, so texts saved by one test never
        // reach another.
        m_fx = std::make_unique<testing::ServicesFixture>();
        m_day = make_day(*m_fx);
        m_out = std::make_unique<QTemporaryDir>();
        // Without a valid temporary folder none of the file checks would mean anything, so the
        // test stops here.
        QVERIFY(m_out->isValid());
    }
    void cleanup()
    {
        // The output folder is dropped first, then the fixture that was created before it.
        m_out.reset();
        m_fx.reset();
    }

    void loads_diets_grouped_by_ward()
    {
        MenuPdfDialog dialog(DATE);
        // The title carries the date and weekday in the dialog's format, and the size is fixed
        // when the dialog is built.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Jadłospis — 04.05.2026 poniedziałek"));
        QCOMPARE(dialog.size(), QSize(1180, 760));

        // Wards in order of first appearance, diets by sort order; no caregivers
        // diet and no diet without data on the day.
        const MenuPdfDialog::WardList expected{
            {"Interna", {{m_day.podstawowa, "Podstawowa"}, {m_day.cukrzycowa, "Cukrzycowa"},
                         {m_day.lekkostrawna, "Lekkostrawna"}}},
            {"Chirurgia", {{m_day.plynna, "Płynna"}}},
        };
        QCOMPARE(dialog.wards(), expected);
        // The tick boxes are keyed by diet id. The expected order puts Płynna before Lekkostrawna,
        // unlike the ward grouping.
        QCOMPARE(dialog.diet_checks().keys(),
                 (QList<qint64>{m_day.podstawowa, m_day.cukrzycowa, m_day.plynna, m_day.lekkostrawna}));
        // The caregivers and unused diets get no tick box, so diet_check gives null for them.
        QCOMPARE(dialog.diet_check(m_day.caregivers), nullptr);
        QCOMPARE(dialog.diet_check(m_day.unused), nullptr);
        for (QCheckBox* check : dialog.diet_checks()) {
            QVERIFY(check->isChecked());
        }
        QCOMPARE(dialog.diet_check(m_day.plynna)->text(), QStringLiteral("Płynna"));
        // With diets on the day, no empty-day label is created.
        QCOMPARE(dialog.empty_label(), nullptr);

        // One card heading per ward, in order.
        QStringList headings;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            // The ward cards are found by their heading prefix among all labels.
            if (label->text().startsWith(QStringLiteral("Oddział: ")))
                headings << label->text();
        }
        QCOMPARE(headings, (QStringList{"Oddział: Interna", "Oddział: Chirurgia"}));

        // Every diet has a title and a dish field for each of the six meals.
        for (qint64 diet : dialog.diet_checks().keys()) {
            for (MealTypeEnum meal : ALL_MEAL_TYPES) {
                QVERIFY(dialog.title_edit(diet, meal) != nullptr);
                QVERIFY(dialog.dish_edit(diet, meal) != nullptr);
            }
        }
        QCOMPARE(dialog.title_edit(m_day.podstawowa, MealTypeEnum::OBIAD)->placeholderText(),
                 QStringLiteral("Tytuł posiłku (np. Owsianka z owocami)"));
        QCOMPARE(dialog.dish_edit(m_day.podstawowa, MealTypeEnum::OBIAD)->placeholderText(),
                 QStringLiteral("Szczegółowe dania / skład"));
        QCOMPARE(dialog.dish_edit(m_day.podstawowa, MealTypeEnum::OBIAD)->height(), 46);
        // Products under dishes and the nutrition table both start switched on.
        QVERIFY(dialog.products_check()->isChecked());
        QVERIFY(dialog.nutrition_check()->isChecked());
    }

    // Each row gives a diet key, a meal name, and the title and dish expected in that meal's
    // edits.
    void prefills_saved_texts_or_draft_data()
    {
        QTest::addColumn<QString>("diet");
        QTest::addColumn<QString>("meal");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("dish");
        QTest::newRow("saved texts, trimmed") << "podstawowa" << "SNIADANIE" << "Owsianka" << "Płatki owsiane na mleku";
        // Cukrzycowa's dinner keeps its saved title, and its blank dish is replaced by the draft
        // of the 12.5 g apple.
        QTest::newRow("blank saved dish takes the planner draft") << "cukrzycowa" << "OBIAD" << "Jabłko"
                                                                  << "Jabłko 12.5g";
        // Płynna has no text, so its title stays empty and its dish comes from the planned milk.
        QTest::newRow("no text, planner products") << "plynna" << "KOLACJA" << "" << "Mleko 2% 200g";
        // Lekkostrawna has only a census row, so both of its fields stay empty.
        QTest::newRow("nothing planned or written") << "lekkostrawna" << "OBIAD" << "" << "";
        // The texts of one meal do not spill into the other meals of the same diet.
        QTest::newRow("other meal of a diet with texts") << "podstawowa" << "OBIAD" << "" << "";
    }
    void prefills_saved_texts_or_draft()
    {
        QFETCH(QString, diet);
        QFETCH(QString, meal);
        QFETCH(QString, title);
        QFETCH(QString, dish);
        MenuPdfDialog dialog(DATE);
        // meal_from_name returns an optional; every row names a real meal, so it is dereferenced
        // directly.
        const MealTypeEnum meal_type = *meal_from_name(meal);
        QCOMPARE(dialog.title_edit(m_day.id(diet), meal_type)->text(), title);
        QCOMPARE(dialog.dish_edit(m_day.id(diet), meal_type)->toPlainText(), dish);
    }

    void only_active_meals_are_edited_and_others_kept()
    {
        // Only dinner and supper are active, in that order.
        app_config::set_active_meals({"OBIAD", "KOLACJA"});
        quiet_notice();
        {
            // The dialog lives only in this scope, so the checks after it read storage once the
            // dialog is gone.
            MenuPdfDialog dialog(DATE);
            QCOMPARE(dialog.meals(), (std::vector<MealTypeEnum>{MealTypeEnum::OBIAD, MealTypeEnum::KOLACJA}));
            // Breakfast is not active, so it gets no edit and its title is left out of the
            // preview.
            QCOMPARE(dialog.title_edit(m_day.podstawowa, MealTypeEnum::SNIADANIE), nullptr);
            QVERIFY(dialog.title_edit(m_day.podstawowa, MealTypeEnum::OBIAD) != nullptr);
            QVERIFY(!dialog.preview()->toPlainText().contains(QStringLiteral("Owsianka")));
            dialog.title_edit(m_day.podstawowa, MealTypeEnum::OBIAD)->setText(QStringLiteral("Zupa pomidorowa"));
            auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
            // save_texts(true) is the call that shows the confirmation, so the answer is armed
            // just before it; the calls that pass false arm nothing.
            QVERIFY(dialog.save_texts(true));
            QVERIFY(seen->shown);
        }
        // The breakfast written before the meal was switched off is still there.
        const MenuTextsMap texts = stored_texts(m_day.podstawowa);
        QCOMPARE(texts.value(MealTypeEnum::OBIAD).title, QStringLiteral("Zupa pomidorowa"));
        // make_day stored the breakfast text with padding and this save does not rewrite it, so it
        // is compared trimmed.
        QCOMPARE(texts.value(MealTypeEnum::SNIADANIE).title.trimmed(), QStringLiteral("Owsianka"));
    }

    void edits_are_saved_and_survive_reopening()
    {
        {
            MenuPdfDialog dialog(DATE);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QLineEdit* title = dialog.title_edit(m_day.plynna, MealTypeEnum::KOLACJA);
            // Focus comes first, then the key events are sent straight to the edit.
            title->setFocus();
            type_text(title, QStringLiteral("Kisiel żurawinowy"));
            QPlainTextEdit* dish = dialog.dish_edit(m_day.plynna, MealTypeEnum::KOLACJA);
            dish->clear();
            type_text(dish, QStringLiteral("Kisiel, sok jabłkowy"));
            // Clearing both fields of a saved meal removes its stored text on save.
            dialog.title_edit(m_day.podstawowa, MealTypeEnum::SNIADANIE)->clear();
            dialog.dish_edit(m_day.podstawowa, MealTypeEnum::SNIADANIE)->clear();
            // An unticked diet is still saved.
            dialog.diet_check(m_day.plynna)->setChecked(false);

            // Drops the scopes recorded so far, so a day_plans scope seen after the click can only
            // come from this save.
            m_fx->clear_scopes();
            auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
            QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
            QVERIFY(seen->shown);
            QCOMPARE(seen->title, QStringLiteral("Zapisano"));
            QCOMPARE(seen->text, QStringLiteral("Nazwy dań zostały zapisane."));
            QVERIFY(m_fx->scopes().contains(QStringLiteral("day_plans")));
        }
        QCOMPARE(stored_texts(m_day.plynna).value(MealTypeEnum::KOLACJA),
                 (MenuText{"Kisiel żurawinowy", "Kisiel, sok jabłkowy"}));
        // Emptied fields remove the stored text; the prefilled draft is stored like typed text.
        QVERIFY(!stored_texts(m_day.podstawowa).contains(MealTypeEnum::SNIADANIE));
        // Cukrzycowa was never touched, yet its dinner is stored with the draft dish it was
        // prefilled with.
        QCOMPARE(stored_texts(m_day.cukrzycowa).value(MealTypeEnum::OBIAD), (MenuText{"Jabłko", "Jabłko 12.5g"}));

        MenuPdfDialog reopened(DATE);
        QCOMPARE(reopened.title_edit(m_day.plynna, MealTypeEnum::KOLACJA)->text(), QStringLiteral("Kisiel żurawinowy"));
        QCOMPARE(reopened.dish_edit(m_day.plynna, MealTypeEnum::KOLACJA)->toPlainText(),
                 QStringLiteral("Kisiel, sok jabłkowy"));
        // Ticks are not stored, so the reopened dialog ticks every diet again.
        QVERIFY(reopened.diet_check(m_day.plynna)->isChecked());
        // With its texts gone, the breakfast starts again from the planner.
        QCOMPARE(reopened.dish_edit(m_day.podstawowa, MealTypeEnum::SNIADANIE)->toPlainText(),
                 QStringLiteral("Płatki owsiane 50g, Mleko 2% 250g"));
    }

    void closing_discards_edits()
    {
        MenuPdfDialog dialog(DATE);
        dialog.title_edit(m_day.plynna, MealTypeEnum::KOLACJA)->setText(QStringLiteral("Budyń"));
        // Closing rejects the dialog without saving the changed title.
        QTest::mouseClick(dialog.close_button(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!stored_texts(m_day.plynna).contains(MealTypeEnum::KOLACJA));
    }

    // Each row gives a change to make, then the texts that must and must not appear in the preview
    // afterwards.
    void preview_follows_the_editor_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("as loaded") << "" << QStringList{"JADŁOSPIS Interna", "JADŁOSPIS Chirurgia", "Owsianka",
                                                        "Płatki owsiane 50g, Mleko 2% 250g", "Wartości odżywcze"}
                                   << QStringList{};
        // Typing into Lekkostrawna's empty dinner title must reach the preview.
        QTest::newRow("typed title") << "type" << QStringList{"Zupa ogórkowa"} << QStringList{};
        // Unticking Chirurgia's only diet drops the whole ward from the preview.
        QTest::newRow("ward diet unticked") << "untick_chirurgia" << QStringList{"JADŁOSPIS Interna"}
                                            << QStringList{"JADŁOSPIS Chirurgia", "Płynna"};
        QTest::newRow("products hidden") << "products_off" << QStringList{"Owsianka"}
                                         << QStringList{"Płatki owsiane 50g, Mleko 2% 250g"};
        QTest::newRow("nutrition hidden") << "nutrition_off" << QStringList{"Owsianka"}
                                          << QStringList{"Wartości odżywcze"};
        // With no diet ticked, the preview shows only the empty text.
        QTest::newRow("nothing ticked") << "untick_all" << QStringList{MenuPdfDialog::EMPTY_PREVIEW_TEXT}
                                        << QStringList{"JADŁOSPIS"};
    }
    void preview_follows_the_editor()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        MenuPdfDialog dialog(DATE);
        if (change == QLatin1String("type")) {
            QLineEdit* title = dialog.title_edit(m_day.lekkostrawna, MealTypeEnum::OBIAD);
            type_text(title, QStringLiteral("Zupa ogórkowa"));
        } else if (change == QLatin1String("untick_chirurgia")) {
            // click() is used rather than setChecked, so the clicked signal fires as it would for
            // a user.
            dialog.diet_check(m_day.plynna)->click();
        } else if (change == QLatin1String("products_off")) {
            dialog.products_check()->click();
        } else if (change == QLatin1String("nutrition_off")) {
            dialog.nutrition_check()->click();
        } else if (change == QLatin1String("untick_all")) {
            for (QCheckBox* check : dialog.diet_checks())
                check->click();
        }
        const QString shown = dialog.preview()->toPlainText();
        for (const QString& text : present)
            QVERIFY2(shown.contains(text), qPrintable(text));
        for (const QString& text : absent)
            QVERIFY2(!shown.contains(text), qPrintable(text));
    }

    void markup_in_texts_shows_as_text()
    {
        // Without pdftotext the whole test is skipped, the preview checks included.
        if (!testing::poppler_available())
            QSKIP("pdftotext is not installed");
        quiet_notice();
        MenuPdfDialog dialog(DATE);
        // The chooser returns the temporary folder without showing any dialog.
        dialog.set_directory_chooser([this](QWidget*, const QString&) { return m_out->path(); });
        dialog.dish_edit(m_day.plynna, MealTypeEnum::KOLACJA)->setPlainText(INJECTION);
        dialog.title_edit(m_day.plynna, MealTypeEnum::KOLACJA)->setText(QStringLiteral("<b>Kisiel</b> & co"));

        // The plain text of the preview holds the markup as ordinary characters.
        QVERIFY(dialog.preview()->toPlainText().contains(INJECTION));
        QVERIFY(dialog.preview()->toPlainText().contains(QStringLiteral("<b>Kisiel</b> & co")));
        // No image (or bold run) was made of it.
        const QString preview_html = dialog.preview()->toHtml();
        QVERIFY(!preview_html.contains(QStringLiteral("<img")));
        // The raw end of the attribute can only be found if the markup went into the HTML
        // unescaped.
        QVERIFY(!preview_html.contains(QStringLiteral("file:///etc/passwd\">")));

        // Armed for the success box that generate_pdfs shows.
        testing::click_in_next_message_box(QStringLiteral("OK"));
        const QStringList written = dialog.generate_pdfs();
        // Two ticked wards give two files.
        QCOMPARE(written.size(), 2);
        const QString pdf = testing::pdf_flow_text(QDir(m_out->path()).filePath(CHIRURGIA_PDF));
        QVERIFY2(pdf.contains(INJECTION), qPrintable(pdf));
        QVERIFY(pdf.contains(QStringLiteral("<b>Kisiel</b> & co")));
    }

    // One PDF per ward with its ticked diets; three or more diets print across the page.
    void generates_one_pdf_per_ward_data()
    {
        QTest::addColumn<bool>("untick_lekkostrawna");
        QTest::addColumn<bool>("interna_landscape");
        // With three ticked diets, Interna prints landscape; with Lekkostrawna unticked, two
        // remain and it prints portrait.
        QTest::newRow("three diets") << false << true;
        QTest::newRow("two diets") << true << false;
    }
    void generates_one_pdf_per_ward()
    {
        QFETCH(bool, untick_lekkostrawna);
        QFETCH(bool, interna_landscape);
        if (!testing::poppler_available())
            QSKIP("pdftotext is not installed");
        quiet_notice();
        MenuPdfDialog dialog(DATE);
        QString asked_title;
        // Records the title the chooser is asked with.
        dialog.set_directory_chooser([this, &asked_title](QWidget*, const QString& title) {
            asked_title = title;
            return m_out->path();
        });
        // The title is typed before the diet is unticked, so it must be saved even when it is not
        // printed.
        dialog.title_edit(m_day.lekkostrawna, MealTypeEnum::OBIAD)->setText(QStringLiteral("Pulpety w sosie"));
        if (untick_lekkostrawna)
            dialog.diet_check(m_day.lekkostrawna)->setChecked(false);

        auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
        QTest::mouseClick(dialog.generate_button(), Qt::LeftButton);
        QCOMPARE(asked_title, QStringLiteral("Wybierz folder na pliki PDF"));
        QVERIFY(seen->shown);
        // The title counts the files that were written.
        QCOMPARE(seen->title, QStringLiteral("Utworzono 2 pliki PDF"));
        QCOMPARE(seen->text, QStringLiteral("Zapisano:\n%1").arg(m_out->path()));
        // Sorted by name, Chirurgia comes before Interna, and the folder holds nothing else.
        QCOMPARE(folder_entries(m_out->path()), (QStringList{CHIRURGIA_PDF, INTERNA_PDF}));

        const QString interna = QDir(m_out->path()).filePath(INTERNA_PDF);
        const QString chirurgia = QDir(m_out->path()).filePath(CHIRURGIA_PDF);
        QVERIFY(testing::is_pdf_file(interna) && testing::is_pdf_file(chirurgia));
        const QString interna_text = testing::pdf_flow_text(interna);
        for (const char* text : {"JADŁOSPIS Interna", "Podstawowa", "Cukrzycowa", "Owsianka"})
            QVERIFY2(interna_text.contains(QString::fromUtf8(text)), text);
        QVERIFY(!interna_text.contains(QStringLiteral("Płynna")));
        // Lekkostrawna and its typed dinner are printed only while the diet is ticked.
        QCOMPARE(interna_text.contains(QStringLiteral("Lekkostrawna")), !untick_lekkostrawna);
        QCOMPARE(interna_text.contains(QStringLiteral("Pulpety w sosie")), !untick_lekkostrawna);
        const QString chirurgia_text = testing::pdf_flow_text(chirurgia);
        QVERIFY(chirurgia_text.contains(QStringLiteral("JADŁOSPIS Chirurgia")));
        QVERIFY(chirurgia_text.contains(QStringLiteral("Mleko 2% 200g")));
        QVERIFY(!chirurgia_text.contains(QStringLiteral("Podstawowa")));

        const auto interna_page = testing::pdf_page_size(interna);
        const auto chirurgia_page = testing::pdf_page_size(chirurgia);
        QVERIFY(interna_page.has_value() && chirurgia_page.has_value());
        // Interna is landscape only in the three-diet row; Chirurgia, with its single diet, is
        // always portrait.
        QCOMPARE(interna_page->width() > interna_page->height(), interna_landscape);
        QVERIFY(chirurgia_page->width() < chirurgia_page->height());

        // Every diet's texts were saved first, the unticked one too.
        QCOMPARE(stored_texts(m_day.lekkostrawna).value(MealTypeEnum::OBIAD).title, QStringLiteral("Pulpety w sosie"));
        // Płynna's supper dish was only the prefilled draft, yet it is stored like typed text.
        QCOMPARE(stored_texts(m_day.plynna).value(MealTypeEnum::KOLACJA).dish, QStringLiteral("Mleko 2% 200g"));
    }

    // Once the texts are saved, the editor prints exactly what the command-line export prints.
    void same_document_as_the_command_line()
    {
        MenuPdfDialog dialog(DATE);
        // A padded title is saved before the export, so both sides print the same saved text;
        // save_texts(false) shows no box, so none is armed.
        dialog.title_edit(m_day.plynna, MealTypeEnum::OBIAD)->setText(QStringLiteral("  Rosół  "));
        QVERIFY(dialog.save_texts(false));
        MenuService service;
        // Built from storage alone with the default options, which match the dialog as first
        // opened.
        const QList<documents::WardMenuDocument> exported = documents::build_day_ward_menus(service, DATE);
        const MenuPdfDialog::WardList selected = dialog.selected_wards();
        QCOMPARE(exported.size(), selected.size());
        for (qsizetype i = 0; i < exported.size(); ++i) {
            // The wards are paired by position, so the export and the dialog must list them in the
            // same order.
            const auto& [ward, diets] = selected.at(i);
            QCOMPARE(exported.at(i).ward_name, ward);
            QCOMPARE(exported.at(i).diets, diets);
            QCOMPARE(dialog.ward_html(ward, diets), exported.at(i).html);
        }
    }

    // Off by default; once ticked it stays ticked for the next dialog, and
    // the preview, the command line's document and the PDF all show it.
    void allergens_on_request()
    {
        // The allergen text is written straight into the products table through the fixture's
        // session.
        m_fx->session().exec(QStringLiteral("UPDATE products SET allergens = 'zboża zawierające gluten' "
                                            "WHERE name = 'Płatki owsiane'"));
        m_fx->session().exec(QStringLiteral("UPDATE products SET allergens = 'MLEKO, <kakao>' WHERE name = 'Mleko 2%'"));
        // This is the line expected for Interna's breakfast. The two stored texts come out as
        // Gluten and Mleko, and <kakao> is kept as written rather than read as markup.
        const QString line = QStringLiteral("Alergeny: Gluten, Mleko, <kakao>");
        {
            MenuPdfDialog dialog(DATE);
            QCOMPARE(dialog.allergens_check()->text(), QStringLiteral("Pokaż alergeny"));
            QVERIFY(!dialog.allergens_check()->isChecked());
            QVERIFY(!dialog.preview()->toPlainText().contains(QStringLiteral("Alergeny")));
            // The box starts unticked; clicking it adds allergen lines to the preview.
            dialog.allergens_check()->click();
            const QString shown = dialog.preview()->toPlainText();
            QVERIFY2(shown.contains(line), qPrintable(shown));
            // Chirurgia's supper has milk; Interna's breakfast has oats and milk.
            QVERIFY(shown.contains(QStringLiteral("Alergeny: Mleko, <kakao>")));
        }
        // A second dialog finds the box still ticked, so the choice outlives the first dialog.
        MenuPdfDialog dialog(DATE);
        QVERIFY(dialog.allergens_check()->isChecked());
        QVERIFY(dialog.save_texts(false)); // the command line prints saved texts
        MenuService service;
        // Built with all three trailing options set, and its HTML must match the dialog's ward by
        // ward.
        const QList<documents::WardMenuDocument> exported = documents::build_day_ward_menus(service, DATE, true, true, true);
        const MenuPdfDialog::WardList selected = dialog.selected_wards();
        QCOMPARE(exported.size(), selected.size());
        for (qsizetype i = 0; i < exported.size(); ++i) {
            QCOMPARE(dialog.ward_html(selected.at(i).first, selected.at(i).second), exported.at(i).html);
        }
        // Without pdftotext the test ends here as passed, and the preview and HTML checks still
        // count.
        if (!testing::poppler_available())
            return;
        quiet_notice();
        dialog.set_directory_chooser([this](QWidget*, const QString&) { return m_out->path(); });
        testing::click_in_next_message_box(QStringLiteral("OK"));
        QCOMPARE(dialog.generate_pdfs().size(), 2);
        const QString pdf = testing::pdf_flow_text(QDir(m_out->path()).filePath(INTERNA_PDF));
        QVERIFY2(pdf.contains(line), qPrintable(pdf));
    }

    void replaces_an_existing_file()
    {
        quiet_notice();
        const QString interna = QDir(m_out->path()).filePath(INTERNA_PDF);
        {
            // Creates a file under Interna's name that is not a PDF, before generating.
            QFile old(interna);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("stary plik");
        }
        MenuPdfDialog dialog(DATE);
        dialog.set_directory_chooser([this](QWidget*, const QString&) { return m_out->path(); });
        testing::click_in_next_message_box(QStringLiteral("OK"));
        QCOMPARE(dialog.generate_pdfs().size(), 2);
        // The old content is gone, and the file is now a PDF.
        QVERIFY(testing::is_pdf_file(interna));
    }

    void unwritable_target_stops_with_a_message_data()
    {
        QTest::addColumn<QString>("blocked");         // how the target is made unwritable
        QTest::addColumn<QString>("failing_ward");
        QTest::addColumn<QStringList>("entries_after"); // what the folder holds afterwards
        // A folder that does not exist fails on the first ward, so nothing is written.
        QTest::newRow("missing folder") << "missing" << "Interna" << QStringList{};
        // A directory with the first file's name blocks Interna, so afterwards the folder holds
        // only that directory.
        QTest::newRow("first file name taken by a folder") << INTERNA_PDF << "Interna" << QStringList{INTERNA_PDF};
        // Blocking the second name lets Interna be written first, so the folder holds the blocking
        // directory and Interna's file.
        QTest::newRow("second file name taken by a folder")
            << CHIRURGIA_PDF << "Chirurgia" << QStringList{CHIRURGIA_PDF, INTERNA_PDF};
    }
    void unwritable_target_stops_with_a_message()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, failing_ward);
        QFETCH(QStringList, entries_after);
        quiet_notice();
        QString folder = m_out->path();
        if (blocked == QLatin1String("missing")) {
            // This subfolder is never created, so the chooser returns a path that does not exist.
            folder = QDir(m_out->path()).filePath(QStringLiteral("brak"));
        } else {
            // A directory under the file's own name makes writing that file fail.
            QVERIFY(QDir(folder).mkdir(blocked));
        }
        MenuPdfDialog dialog(DATE);
        dialog.set_directory_chooser([folder](QWidget*, const QString&) { return folder; });
        // This change must be saved even though the documents fail.
        dialog.title_edit(m_day.plynna, MealTypeEnum::OBIAD)->setText(QStringLiteral("Rosół"));

        auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
        const QStringList written = dialog.generate_pdfs();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Błąd PDF"));
        QCOMPARE(seen->icon, QMessageBox::Critical);
        const QString prefix = QStringLiteral("Nie udało się zapisać pliku dla oddziału %1:\n").arg(failing_ward);
        QVERIFY2(seen->text.startsWith(prefix), qPrintable(seen->text));
        // The reason follows the prefix.
        QVERIFY(seen->text.size() > prefix.size());

        // No partial file: only the documents finished before the failure.
        QCOMPARE(folder_entries(folder), entries_after);
        // Only the second-file row finishes a document. It has two entries, one of which is
        // Interna's PDF.
        QCOMPARE(written.size(), entries_after.size() > 1 ? 1 : 0);
        if (!written.isEmpty())
            QVERIFY(testing::is_pdf_file(written.first()));
        // The texts saved before the documents stay saved.
        QCOMPARE(stored_texts(m_day.plynna).value(MealTypeEnum::OBIAD).title, QStringLiteral("Rosół"));
    }

    // A product whose nutrition data cannot be read: the preview says so, the
    // document of that ward is not written and the user is told why.
    void damaged_nutrition_data_is_reported()
    {
        // A product whose minerals JSON does not parse, planned for Płynna's dinner.
        const qint64 broken = m_fx->add_product("Kasza jaglana", {{"minerals_json", "{uszkodzone"}});
        m_fx->add_plan(DATE, m_day.plynna, "OBIAD", broken, 60, 0);
        quiet_notice();
        MenuPdfDialog dialog(DATE);
        dialog.set_directory_chooser([this](QWidget*, const QString&) { return m_out->path(); });
        const QString shown = dialog.preview()->toPlainText();
        // The preview states the failure and names the product.
        QVERIFY2(shown.contains(QStringLiteral("Nie udało się przygotować podglądu")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("Kasza jaglana")));

        auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
        const QStringList written = dialog.generate_pdfs();
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Błąd PDF"));
        QVERIFY(seen->text.startsWith(QStringLiteral("Nie udało się zapisać pliku dla oddziału Chirurgia:\n")));
        QVERIFY(seen->text.contains(QStringLiteral("Kasza jaglana")));
        // Interna's file is written before Chirurgia fails, and it is the only path returned.
        QCOMPARE(written, QStringList{QDir(m_out->path()).filePath(INTERNA_PDF)});
        QCOMPARE(folder_entries(m_out->path()), QStringList{INTERNA_PDF});

        // Without the nutrition table the menu needs no nutrition data.
        dialog.nutrition_check()->setChecked(false);
        QVERIFY(dialog.preview()->toPlainText().contains(QStringLiteral("JADŁOSPIS Chirurgia")));
    }

    void cancelled_folder_writes_and_saves_nothing()
    {
        MenuPdfDialog dialog(DATE);
        // The chooser cancels by returning an empty path.
        dialog.set_directory_chooser([](QWidget*, const QString&) { return QString(); });
        dialog.title_edit(m_day.plynna, MealTypeEnum::OBIAD)->setText(QStringLiteral("Rosół"));
        // Without a folder nothing is saved either: the title stays unstored and the folder stays
        // empty.
        QVERIFY(dialog.generate_pdfs().isEmpty());
        QVERIFY(!stored_texts(m_day.plynna).contains(MealTypeEnum::OBIAD));
        QVERIFY(folder_entries(m_out->path()).isEmpty());
    }

    void folder_comes_from_the_folder_dialog()
    {
        quiet_notice();
        MenuPdfDialog dialog(DATE);
        // Only Płynna stays ticked, so a single Chirurgia file is expected.
        for (QCheckBox* check : dialog.diet_checks())
            check->setChecked(false);
        dialog.diet_check(m_day.plynna)->setChecked(true);

        const QString folder = m_out->path();
        bool asked = false;
        // No chooser is set, so the dialog opens a real QFileDialog. The handler points it at the
        // temporary folder and accepts.
        testing::answer_next_modal<QFileDialog>([&asked, folder](QFileDialog* files) {
            asked = true;
            QCOMPARE(files->windowTitle(), QStringLiteral("Wybierz folder na pliki PDF"));
            files->setDirectory(folder);
            // accept() is a protected slot: reached as the OK button would.
            QMetaObject::invokeMethod(files, "accept");
        });
        auto seen = testing::click_in_next_message_box(QStringLiteral("OK"), 15000);
        const QStringList written = dialog.generate_pdfs();
        QVERIFY(asked);
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Utworzono 1 plik PDF"));
        QCOMPARE(written, QStringList{QDir(folder).filePath(CHIRURGIA_PDF)});
        // Canonical paths are compared, so the same folder reached through a symbolic link still
        // matches. remember_last, set by quiet_notice, makes it the stored export folder.
        QCOMPARE(QFileInfo(app_config::last_export_directory()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    }

    void ward_name_is_made_safe_for_a_file()
    {
        quiet_notice();
        // A ward name with a slash, a colon and a space.
        const qint64 odd = m_fx->add_diet("A/B: C", "Dieta", false, std::nullopt, 9);
        m_fx->add_census(DATE, odd, 3, 0);
        MenuPdfDialog dialog(DATE);
        // Only the new diet is ticked, so a single file is written.
        for (QCheckBox* check : dialog.diet_checks())
            check->setChecked(check == dialog.diet_check(odd));
        dialog.set_directory_chooser([this](QWidget*, const QString&) { return m_out->path(); });
        testing::click_in_next_message_box(QStringLiteral("OK"));
        QCOMPARE(dialog.generate_pdfs().size(), 1);
        // The slash and the colon each become an underscore and the space stays, so A/B: C gives
        // A_B_ C.
        QCOMPARE(folder_entries(m_out->path()), QStringList{QStringLiteral("Jadlospis_A_B_ C_2026-05-04.pdf")});
    }

    void nothing_to_print_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("empty_day");
        // EMPTY_DATE has no diet at all, so the dialog lists no wards and shows its empty-day
        // label.
        QTest::newRow("day without diets") << EMPTY_DATE << true;
        QTest::newRow("every diet unticked") << DATE << false;
    }
    void nothing_to_print()
    {
        QFETCH(QString, date);
        QFETCH(bool, empty_day);
        MenuPdfDialog dialog(date);
        bool asked = false;
        // Records whether the folder is ever asked for.
        dialog.set_directory_chooser([&asked](QWidget*, const QString&) {
            asked = true;
            return QString();
        });
        if (empty_day) {
            QVERIFY(dialog.wards().isEmpty());
            QVERIFY(dialog.empty_label() != nullptr);
            QCOMPARE(dialog.empty_label()->text(), MenuPdfDialog::EMPTY_DAY_TEXT);
        } else {
            for (QCheckBox* check : dialog.diet_checks())
                check->setChecked(false);
        }
        QCOMPARE(dialog.preview()->toPlainText(), MenuPdfDialog::EMPTY_PREVIEW_TEXT);

        auto seen = testing::click_in_next_message_box(QStringLiteral("OK"));
        // With nothing ticked, the generate button only warns.
        QTest::mouseClick(dialog.generate_button(), Qt::LeftButton);
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Brak wyboru"));
        QCOMPARE(seen->text, QStringLiteral("Zaznacz przynajmniej jedną dietę do wygenerowania jadłospisu."));
        // The warning comes before any folder is asked for.
        QVERIFY(!asked);
    }

    void document_data_button_refreshes_the_preview()
    {
        MenuPdfDialog dialog(DATE);
        QVERIFY(!dialog.preview()->toPlainText().contains(QStringLiteral("Szpital Zdrojowy")));
        // Answers the settings dialog that the button opens: it sets a facility name and a person,
        // then saves.
        testing::answer_next_modal<DocumentSettingsDialog>([](DocumentSettingsDialog* settings) {
            settings->field("name")->setText(QStringLiteral("Szpital Zdrojowy"));
            settings->field("dietitian")->setText(QStringLiteral("Ewa Kłos"));
            settings->save_button()->click();
        });
        QTest::mouseClick(dialog.settings_button(), Qt::LeftButton);
        const QString shown = dialog.preview()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("Szpital Zdrojowy")));
        // The preview shows the new facility data without a manual refresh.
        QVERIFY(shown.contains(QStringLiteral("Sporządził(a): Ewa Kłos")));
    }

    void layout_texts()
    {
        MenuPdfDialog dialog(DATE);
        QCOMPARE(dialog.settings_button()->text(), QStringLiteral("  Dane dokumentów"));
        QCOMPARE(dialog.refresh_button()->text(), QStringLiteral("  Odśwież podgląd"));
        QCOMPARE(dialog.save_button()->text(), QStringLiteral("  Zapisz nazwy dań"));
        QCOMPARE(dialog.close_button()->text(), QStringLiteral("Zamknij"));
        QCOMPARE(dialog.generate_button()->text(), QStringLiteral("  Generuj PDF…"));
        QVERIFY(!dialog.generate_button()->icon().isNull());
        QCOMPARE(dialog.products_check()->text(), QStringLiteral("Pokaż produkty z planera pod daniami (mała czcionka)"));
        QCOMPARE(dialog.nutrition_check()->text(), QStringLiteral("Pokaż wartości odżywcze"));
        // The preview is read-only, so text changes come only from the edit fields.
        QVERIFY(dialog.preview()->isReadOnly());
        QCOMPARE(dialog.splitter()->orientation(), Qt::Horizontal);
        bool header_found = false;
        // The header label is searched for among all labels by its exact text.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            header_found = header_found || label->text() == QStringLiteral("Generator jadłospisu — 04.05.2026 poniedziałek");
        QVERIFY(header_found);
    }

private:
    // The fixture that owns each test's data; it is reset after the output folder.
    std::unique_ptr<testing::ServicesFixture> m_fx;
    // The temporary output folder, removed together with its files in cleanup.
    std::unique_ptr<QTemporaryDir> m_out;
    // The ids of the current test's diets, refilled by init.
    Day m_day;
};

QTEST_MAIN(TestMenuPdfDialog)
#include "test_menu_pdf_dialog.moc"
