// The create and edit dialogs of the diet manager, and their frameless card.

#include "support/test_environment.h"

#include "core/database/records.h"
#include "gui/diets/diet_create_dialog.h"
#include "gui/diets/diet_edit_dialog.h"
#include "gui/diets/macro_slider.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vantorelle;

namespace {

using Pcts = QList<int>;

// Builds a DietType for the edit dialog from raw JSON norms. The default ward and name produce the
// subtitle "Kardiologia — D03" that the prefill test expects. Only the norm keys present in the
// JSON reach the dialog; every other field starts empty.
DietType diet_with(const char* norms_json, const QString& ward = "Kardiologia", const QString& name = "D03")
{
    DietType diet;
    diet.id = 7;
    diet.ward_name = ward;
    diet.diet_name = name;
    diet.norms_json = QString::fromUtf8(norms_json);
    return diet;
}

// Replaces a line edit's text through real key events, so the change reaches the field as typing
// rather than as a setText call. Select-all plus Backspace clears the old text first. Passing an
// empty string therefore only clears. Each character goes through toLatin1, so only Latin-1 text
// types correctly.
void type_into(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    for (const QChar ch : text) {
        QTest::keyClick(edit, ch.toLatin1());
    }
}

// Builds a mouse event with separate local and global positions and delivers it synchronously with
// sendEvent. This lets the drag test keep the local point fixed while moving only the global one,
// so the dialog must follow the global delta.
void send_mouse(QWidget* target, QEvent::Type type, const QPoint& local, const QPoint& global, Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Tests both diet dialogs and their slider by driving widgets directly through the dialogs'
// accessors. Most tests never show the dialog, because text, field values and get_data are all
// checked without an event loop.
class TestDietDialogs : public QObject {
    Q_OBJECT

private slots:
    // ---- Create dialog ----

    void create_dialog_texts_data()
    {
        // The four rows cover each combination of the individual flag and an empty or given ward.
        // Only a new ward's subtitle mentions the individual diet, and only a given ward's title
        // does.
        QTest::addColumn<bool>("individual");
        QTest::addColumn<QString>("ward");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("save");
        QTest::newRow("new ward") << false << "" << "Nowy oddział" << "Utwórz oddział i dodaj jego pierwszą dietę"
                                  << "  Utwórz oddział";
        QTest::newRow("new individual ward") << true << "" << "Nowy oddział"
                                             << "Utwórz oddział i dodaj jego pierwszą dietę indywidualną"
                                             << "  Utwórz oddział";
        QTest::newRow("existing ward") << false << "Kardiologia" << "Nowa dieta"
                                       << "Dodaj dietę do oddziału Kardiologia" << "  Dodaj dietę";
        QTest::newRow("existing individual ward") << true << "Sala 3" << "Nowa dieta indywidualna"
                                                  << "Dodaj dietę do oddziału Sala 3" << "  Dodaj dietę";
    }
    void create_dialog_texts()
    {
        QFETCH(bool, individual);
        QFETCH(QString, ward);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, save);
        DietCreateDialog dialog(individual, ward);
        QCOMPARE(dialog.title_label()->text(), title);
        QCOMPARE(dialog.subtitle_label()->text(), subtitle);
        QCOMPARE(dialog.save_button()->text(), save);
        QCOMPARE(dialog.width(), 560);
        // An empty ward means a new ward: the ward field stays editable and gets focus on show. A
        // given ward is read-only and focus goes to the diet field instead.
        QCOMPARE(dialog.existing_ward(), !ward.isEmpty());
        QCOMPARE(dialog.ward_edit()->isReadOnly(), !ward.isEmpty());
        QCOMPARE(dialog.ward_edit()->text(), ward);
        QCOMPARE(dialog.diet_edit()->placeholderText(), QStringLiteral("np. P01 2-3 lat, P01 4-9 lat, D03..."));
        if (ward.isEmpty()) {
            QCOMPARE(dialog.ward_edit()->placeholderText(), QStringLiteral("np. KPZ, ŻOLiM, Kardiologia..."));
        }
        QVERIFY(dialog.error_label()->isHidden());

        dialog.show();
        QCOMPARE(dialog.focusWidget(), ward.isEmpty() ? dialog.ward_edit() : dialog.diet_edit());
    }

    void create_dialog_refuses_empty_names_data()
    {
        // A name of only spaces or tabs counts as empty. With both names empty, the ward error
        // wins, so the ward is checked first.
        QTest::addColumn<QString>("ward");
        QTest::addColumn<QString>("diet");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ward_focused");
        QTest::newRow("no ward") << "" << "D03" << "Wpisz nazwę oddziału." << true;
        QTest::newRow("blank ward") << "  \t " << "D03" << "Wpisz nazwę oddziału." << true;
        QTest::newRow("no diet") << "Kardiologia" << "" << "Wpisz nazwę diety." << false;
        QTest::newRow("blank diet") << "Kardiologia" << "   " << "Wpisz nazwę diety." << false;
        QTest::newRow("both empty: ward first") << "" << "" << "Wpisz nazwę oddziału." << true;
    }
    void create_dialog_refuses_empty_names()
    {
        QFETCH(QString, ward);
        QFETCH(QString, diet);
        QFETCH(QString, error);
        QFETCH(bool, ward_focused);
        DietCreateDialog dialog(false);
        dialog.show();
        dialog.ward_edit()->setText(ward);
        dialog.diet_edit()->setText(diet);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.save_button()->click();
        // A refused save leaves the dialog open without emitting accepted. It shows the message
        // and moves focus to the field at fault.
        QCOMPARE(accepted.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.error_label()->isHidden());
        QCOMPARE(dialog.error_label()->text(), error);
        QCOMPARE(dialog.focusWidget(), ward_focused ? dialog.ward_edit() : dialog.diet_edit());
    }

    void create_dialog_cleans_names_and_reads_targets()
    {
        DietCreateDialog dialog(false);
        dialog.show();
        // Inner runs of spaces and tabs collapse to one space and the ends are trimmed, so "
        // Kardio \t logia " becomes "Kardio logia".
        dialog.ward_edit()->setText("  Kardio \t logia ");
        dialog.diet_edit()->setText(" D03   lekka ");
        // The comma decimal "85,5" is read as 85.5. Both the empty fat field and the non-number
        // "dużo" become 0. Kcal keeps its default 2000.
        dialog.norm_edit("protein")->setText("85,5");
        dialog.norm_edit("fat")->setText("");
        dialog.norm_edit("carbs")->setText("dużo");
        dialog.save_button()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The cleaned names are written back into the fields.
        QCOMPARE(dialog.ward_edit()->text(), QStringLiteral("Kardio logia"));
        QCOMPARE(dialog.diet_edit()->text(), QStringLiteral("D03 lekka"));
        const DietFormData data = dialog.get_data();
        QCOMPARE(data.ward_name, QStringLiteral("Kardio logia"));
        QCOMPARE(data.diet_name, QStringLiteral("D03 lekka"));
        // A new diet has maxima only; unreadable or empty means no limit.
        const QJsonObject expected{{"kcal_max", 2000}, {"protein_max", 85.5}, {"fat_max", 0}, {"carbs_max", 0}};
        QCOMPARE(data.norms, expected);
    }

    void create_dialog_defaults_are_the_usual_targets()
    {
        // get_data is read without showing or saving, so the defaults and the constructor's ward
        // reach the result unchanged. There are four keys, each a maximum.
        DietCreateDialog dialog(true, "Sala 3");
        QCOMPARE(dialog.norm_edit("kcal")->text(), QStringLiteral("2000"));
        QCOMPARE(dialog.norm_edit("protein")->text(), QStringLiteral("80"));
        QCOMPARE(dialog.norm_edit("fat")->text(), QStringLiteral("65"));
        QCOMPARE(dialog.norm_edit("carbs")->text(), QStringLiteral("250"));
        dialog.diet_edit()->setText("Bezglutenowa");
        const DietFormData data = dialog.get_data();
        QCOMPARE(data.ward_name, QStringLiteral("Sala 3"));
        QCOMPARE(data.norms.value("kcal_max").toDouble(), 2000.0);
        QCOMPARE(data.norms.size(), 4);
    }

    // ---- Edit dialog ----

    void edit_dialog_prefills_fields()
    {
        // A stored 0, as in fat_min, shows as an empty field, and a key missing from the JSON, as
        // with fat_sat, does too. Whole numbers show without decimals, such as 1800, while 2000.5
        // keeps its fraction.
        DietEditDialog dialog(diet_with(R"({"kcal_min": 1800, "kcal_max": 2000.5, "protein_max": 85.5,
                                            "fat_min": 0, "fiber_min": 25})"));
        QCOMPARE(dialog.title_label()->text(), QStringLiteral("Edytuj dietę"));
        QCOMPARE(dialog.subtitle_label()->text(), QStringLiteral("Kardiologia — D03"));
        QCOMPARE(dialog.width(), 500);
        QVERIFY(dialog.ward_edit()->isReadOnly());
        QCOMPARE(dialog.ward_edit()->text(), QStringLiteral("Kardiologia"));
        QCOMPARE(dialog.ward_edit()->toolTip(),
                 QStringLiteral("Oddział zmienisz z poziomu nagłówka folderu. Tutaj edytujesz konkretną dietę."));
        QCOMPARE(dialog.diet_edit()->text(), QStringLiteral("D03"));
        QCOMPARE(dialog.save_button()->text(), QStringLiteral("  Zapisz zmiany"));
        QCOMPARE(dialog.min_edit("kcal")->text(), QStringLiteral("1800"));
        QCOMPARE(dialog.max_edit("kcal")->text(), QStringLiteral("2000.5"));
        QCOMPARE(dialog.max_edit("protein")->text(), QStringLiteral("85.5"));
        QCOMPARE(dialog.min_edit("fat")->text(), QString());
        QCOMPARE(dialog.min_edit("fiber")->text(), QStringLiteral("25"));
        QCOMPARE(dialog.max_edit("fat_sat")->text(), QString());
        QCOMPARE(dialog.min_edit("kcal")->placeholderText(), QStringLiteral("od"));
        QCOMPARE(dialog.max_edit("kcal")->placeholderText(), QStringLiteral("do"));
    }

    void edit_dialog_gives_all_twelve_norms()
    {
        // The result holds twelve keys, a minimum and a maximum for each nutrient, even though the
        // stored JSON had only kcal_max. Empty and unreadable fields give 0. The padded " 20 "
        // gives 20, and the diet name is trimmed.
        DietEditDialog dialog(diet_with(R"({"kcal_max": 2000})"));
        dialog.diet_edit()->setText("  D03 lekka  ");
        dialog.min_edit("protein")->setText("85,5");
        dialog.max_edit("kcal")->setText("");
        dialog.min_edit("fiber")->setText("brak");
        dialog.max_edit("fat_sat")->setText(" 20 ");
        const DietFormData data = dialog.get_data();
        QCOMPARE(data.ward_name, QStringLiteral("Kardiologia"));
        QCOMPARE(data.diet_name, QStringLiteral("D03 lekka"));
        QCOMPARE(data.norms.size(), 12);
        QCOMPARE(data.norms.value("protein_min").toDouble(), 85.5);
        QCOMPARE(data.norms.value("kcal_max").toDouble(), 0.0);
        QCOMPARE(data.norms.value("fiber_min").toDouble(), 0.0);
        QCOMPARE(data.norms.value("fat_sat_max").toDouble(), 20.0);
        for (const QString& key : data.norms.keys()) {
            // Every value must be a JSON double, including whole numbers and zeros.
            QVERIFY2(data.norms.value(key).isDouble(), qPrintable(key));
        }
    }

    void slider_writes_the_macro_maxima_data()
    {
        QTest::addColumn<QString>("norms");
        QTest::addColumn<Pcts>("pcts");
        QTest::addColumn<QStringList>("expected"); // protein, carbs, fat "do"
        // Grams come from kcal × percent divided by 4 for protein and carbs and by 9 for fat, then
        // rounded. At 2000 kcal that gives 400/4=100, 1000/4=250 and 600/9≈66.7→67.
        QTest::newRow("2000 kcal at 20/50/30") << R"({"kcal_max": 2000})" << Pcts{20, 50, 30}
                                               << QStringList{"100", "250", "67"};
        // With no kcal_max, the minimum is the target: 1800 kcal gives 360/4=90, 900/4=225 and
        // 540/9=60.
        QTest::newRow("target from the minimum") << R"({"kcal_min": 1800})" << Pcts{20, 50, 30}
                                                 << QStringList{"90", "225", "60"};
        // With both set, kcal_max is used: 2400 kcal at 15/55/30 gives 360/4=90, 1320/4=330 and
        // 720/9=80, where the minimum of 1000 would give smaller values.
        QTest::newRow("maximum wins over minimum") << R"({"kcal_min": 1000, "kcal_max": 2400})" << Pcts{15, 55, 30}
                                                   << QStringList{"90", "330", "80"};
    }
    void slider_writes_the_macro_maxima()
    {
        QFETCH(QString, norms);
        QFETCH(Pcts, pcts);
        QFETCH(QStringList, expected);
        DietEditDialog dialog(diet_with(norms.toUtf8().constData()));
        // Emitting changed directly stands in for a user drag, testing only the dialog's reaction
        // to the signal.
        emit dialog.slider()->changed(pcts[0], pcts[1], pcts[2]);
        QCOMPARE((QStringList{dialog.max_edit("protein")->text(), dialog.max_edit("carbs")->text(),
                              dialog.max_edit("fat")->text()}),
                 expected);
        const QString info = dialog.info_label()->text();
        QVERIFY2(info.contains(QStringLiteral("Białko %1 · %2 g").arg(pcts[0]).arg(expected[0])), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Węglowodany %1 · %2 g").arg(pcts[1]).arg(expected[1])),
                 qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Tłuszcze %1 · %2 g").arg(pcts[2]).arg(expected[2])), qPrintable(info));
    }

    void dragging_the_slider_writes_the_fields()
    {
        DietEditDialog dialog(diet_with(R"({"kcal_max": 2000})"));
        MacroSlider* slider = dialog.slider();
        // At 400 px the default boundaries sit at 17% = 68 px and 70% = 280 px. A press at 80 px
        // is 20% and nearer the first boundary, so protein grows to 20 and carbs shrink to 50
        // while fat keeps 30.
        slider->resize(400, 36);
        // Bounds of 17/53/30 at 68 px and 280 px: first to 20 %.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(80, 18));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(80, 18));
        QCOMPARE(slider->pcts(), (Pcts{20, 50, 30}));
        QCOMPARE(dialog.max_edit("protein")->text(), QStringLiteral("100"));
        QCOMPARE(dialog.max_edit("carbs")->text(), QStringLiteral("250"));
        QCOMPARE(dialog.max_edit("fat")->text(), QStringLiteral("67"));
        // The slider's own writes do not move it again.
        QCOMPARE(slider->pcts(), (Pcts{20, 50, 30}));
    }

    void slider_without_energy_target_changes_no_field()
    {
        // With neither kcal_min nor kcal_max, the slider has no energy to split. The info label
        // asks for it, and the existing gram fields stay as stored.
        DietEditDialog dialog(diet_with(R"({"protein_max": 80, "fat_max": 60})"));
        emit dialog.slider()->changed(20, 50, 30);
        QCOMPARE(dialog.info_label()->text(),
                 QStringLiteral("Wpisz cel energii (kcal), aby suwak przeliczał gramy."));
        QCOMPARE(dialog.max_edit("protein")->text(), QStringLiteral("80"));
        QCOMPARE(dialog.max_edit("carbs")->text(), QString());
        QCOMPARE(dialog.max_edit("fat")->text(), QStringLiteral("60"));
    }

    void opening_takes_the_split_from_the_maxima()
    {
        // The split is inferred from the stored maxima: 100×4=400, 250×4=1000 and 67×9=603 kcal
        // make 2003 in total. That is about 20.0, 49.9 and 30.1 percent, which becomes 20/50/30.
        DietEditDialog dialog(diet_with(R"({"kcal_max": 2000, "protein_max": 100, "carbs_max": 250,
                                            "fat_max": 67})"));
        QCOMPARE(dialog.slider()->pcts(), (Pcts{20, 50, 30}));
        const QString info = dialog.info_label()->text();
        QVERIFY2(info.contains(QStringLiteral("Białko 20 · 100 g")), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Węglowodany 50 · 250 g")), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("Tłuszcze 30 · 67 g")), qPrintable(info));
        // Dots in the segments' colours.
        QVERIFY(info.contains("#0d9488") && info.contains("#d97706") && info.contains("#6366f1"));
    }

    void opening_without_macros_asks_for_them()
    {
        DietEditDialog dialog(diet_with(R"({"kcal_max": 2000})"));
        // With no macro maxima the slider keeps its default split of 17/53/30, and the label asks
        // for grams or a drag.
        QCOMPARE(dialog.slider()->pcts(), (Pcts{17, 53, 30}));
        QCOMPARE(dialog.info_label()->text(),
                 QStringLiteral("Podaj gramatury makro (wartości „do”) lub przeciągnij suwak."));
    }

    void typing_a_macro_moves_the_slider()
    {
        DietEditDialog dialog(diet_with(R"({"kcal_max": 2000, "protein_max": 100, "carbs_max": 250,
                                            "fat_max": 67})"));
        dialog.show();
        // 150 g protein: 600, 1000 and 603 kcal.
        type_into(dialog.max_edit("protein"), "150");
        QCOMPARE(dialog.slider()->pcts(), (Pcts{27, 45, 28}));
        QVERIFY(dialog.info_label()->text().contains(QStringLiteral("Białko 27 · 150 g")));
        // A change made by the program is not the user's edit.
        dialog.max_edit("protein")->setText("10");
        QCOMPARE(dialog.slider()->pcts(), (Pcts{27, 45, 28}));
        // Clearing every macro maximum leaves the slider and asks for grams.
        type_into(dialog.max_edit("protein"), "");
        type_into(dialog.max_edit("carbs"), "");
        type_into(dialog.max_edit("fat"), "");
        QCOMPARE(dialog.info_label()->text(),
                 QStringLiteral("Podaj gramatury makro (wartości „do”) lub przeciągnij suwak."));
    }

    // ---- Frameless card ----

    void dialogs_are_frameless_modal_cards()
    {
        DietCreateDialog create(false);
        DietEditDialog edit(diet_with("{}"));
        // Both dialog classes must share the card traits: no window frame, a translucent
        // background and modality.
        for (QDialog* dialog : {static_cast<QDialog*>(&create), static_cast<QDialog*>(&edit)}) {
            QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
            QVERIFY(dialog->testAttribute(Qt::WA_TranslucentBackground));
            QVERIFY(dialog->isModal());
        }
        create.show();
        QSignalSpy rejected(&create, &QDialog::rejected);
        // The card's own close button rejects the dialog, emitting rejected once and hiding it.
        create.close_button()->click();
        QCOMPARE(rejected.count(), 1);
        QVERIFY(!create.isVisible());
    }

    void title_bar_drags_the_dialog()
    {
        DietEditDialog dialog(diet_with("{}"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.move(100, 80);
        const QPoint start_pos = dialog.pos();
        QWidget* bar = dialog.title_bar();
        const QPoint local(20, 10);
        const QPoint global = bar->mapToGlobal(local);
        send_mouse(bar, QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(dialog.dragging());
        // Each move places the dialog at the start position plus the pointer's offset from the
        // press point. The second move is therefore measured from the press, not from the first
        // move.
        send_mouse(bar, QEvent::MouseMove, local, global + QPoint(60, 40), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(dialog.pos(), start_pos + QPoint(60, 40));
        send_mouse(bar, QEvent::MouseMove, local, global + QPoint(-30, 15), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(dialog.pos(), start_pos + QPoint(-30, 15));
        // Release ends the drag state, so the following move without a pressed button must not
        // move the dialog.
        send_mouse(bar, QEvent::MouseButtonRelease, local, global + QPoint(-30, 15), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!dialog.dragging());
        // After the release moving the pointer leaves the dialog where it is.
        send_mouse(bar, QEvent::MouseMove, local, global + QPoint(200, 200), Qt::NoButton, Qt::NoButton);
        QCOMPARE(dialog.pos(), start_pos + QPoint(-30, 15));
    }

    void dialog_centres_on_its_parent_window()
    {
        QWidget window;
        window.setGeometry(200, 100, 1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The dialog's parent is a child widget, yet the dialog centres on the top-level window
        // that holds it.
        auto* inner = new QWidget(&window);
        DietCreateDialog dialog(false, QString(), inner);
        dialog.show();
        const QPoint dialog_centre = dialog.frameGeometry().center();
        const QPoint window_centre = window.frameGeometry().center();
        // A four-pixel Manhattan tolerance allows for rounding of odd sizes when the centres are
        // compared.
        QVERIFY2((dialog_centre - window_centre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                .arg(dialog_centre.x())
                                .arg(dialog_centre.y())
                                .arg(window_centre.x())
                                .arg(window_centre.y())));
    }
};

// QTEST_MAIN supplies main and the application object the widgets need. The moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDietDialogs)
#include "test_diet_dialogs.moc"
