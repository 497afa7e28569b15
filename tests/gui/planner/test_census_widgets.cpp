/*
 * Tests the planner's census widgets one at a time. These cover the people spin box's parsing and
 * display of typed text, how a ward card sums its diets and signals changes, the summary card's
 * value text, and how ward and diet checkboxes stay linked in the diet selection dialog. A final
 * pixel check confirms that spin box buttons still show arrows under the planner's spin
 * stylesheet.
 */
#include "support/gui/modal_answers.h"

#include "gui/planner/census_people_spin_box.h"
#include "gui/planner/census_summary_card.h"
#include "gui/planner/diet_selection_dialog.h"
#include "gui/planner/planner_theme.h"
#include "gui/planner/ward_census_group.h"
#include "gui/shell/appearance.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace vantorelle;

namespace {

DietType diet(qint64 id, const QString& ward, const QString& name, bool individual = false)
{
    DietType d;
    d.id = id;
    d.ward_name = ward;
    d.diet_name = name;
    // The individual flag is stored as the integer 1 or 0.
    d.is_individual = individual ? 1 : 0;
    return d;
}

} // namespace

class TestCensusWidgets : public QObject {
    Q_OBJECT

private slots:
    // Parsing takes the first run of digits and clamps it to the 0 to 1000 range, so even a
    // 20-digit run reads as 1000. Text with no digits gives 0, which is shown as empty. Non-zero
    // values are shown with the "os" suffix and no dot.
    void people_spin_box_reads_typed_text_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain number") << "12" << 12 << "12 os";
        QTest::newRow("number with unit") << "7 os" << 7 << "7 os";
        QTest::newRow("first run of digits") << "ok. 15 i 20" << 15 << "15 os";
        QTest::newRow("no digits") << "abc" << 0 << "";
        QTest::newRow("above the range") << "1500" << 1000 << "1000 os";
        QTest::newRow("very long run") << "99999999999999999999" << 1000 << "1000 os";
    }
    void people_spin_box_reads_typed_text()
    {
        QFETCH(QString, typed);
        CensusPeopleSpinBox spin;
        // Starting at 3 means a result of 0 proves the typed text was read, rather than the old
        // value being kept.
        spin.setValue(3);
        spin.show();
        spin.findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(spin.findChild<QLineEdit*>(), typed);
        // Return commits the typed text, so value() reflects it.
        QTest::keyClick(&spin, Qt::Key_Return);
        QTEST(spin.value(), "value");
        QTEST(spin.text(), "shown");
    }

    // Zero is shown as empty text with a "0 os." placeholder; the range is 0 to 1000.
    void people_spin_box_shows_zero_as_empty_with_hint()
    {
        CensusPeopleSpinBox spin;
        QCOMPARE(spin.minimum(), 0);
        QCOMPARE(spin.maximum(), 1000);
        QCOMPARE(spin.text(), QString());
        QCOMPARE(spin.findChild<QLineEdit*>()->placeholderText(), QStringLiteral("0 os."));
        spin.setValue(4);
        QCOMPARE(spin.text(), QStringLiteral("4 os"));
    }

    // The total label's tone property switches between zero and accent depending on whether the
    // sum is 0.
    void ward_card_sums_and_fills_quietly()
    {
        WardCensusGroup group("KPZ", {diet(1, "KPZ", "P01"), diet(2, "KPZ", "P02"), diet(3, "KPZ", "Opiekun")});
        QCOMPARE(group.objectName(), QStringLiteral("wardGroup"));
        QCOMPARE(group.total_label()->text(), QStringLiteral("0 os."));
        QCOMPARE(group.total_label()->property("tone").toString(), QStringLiteral("zero"));
        QSignalSpy changed(&group, &WardCensusGroup::changed);

        group.spin_box(2)->setValue(4);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(group.get_total(), 4);
        QCOMPARE(group.total_label()->text(), QStringLiteral("4 os."));
        QCOMPARE(group.total_label()->property("tone").toString(), QStringLiteral("accent"));

        // One notification for the whole fill; diets left out become 0.
        changed.clear();
        // set_values emits changed once. The unknown id 99 is ignored and diet 2, which is left
        // out, drops to 0, giving a total of 5 + 0 + 2 = 7.
        group.set_values({{1, 5}, {3, 2}, {99, 7}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(group.get_values(), (QMap<qint64, int>{{1, 5}, {2, 0}, {3, 2}}));
        QCOMPARE(group.total_label()->text(), QStringLiteral("7 os."));

        group.clear_values();
        QCOMPARE(group.get_total(), 0);
        QCOMPARE(group.total_label()->property("tone").toString(), QStringLiteral("zero"));
    }

    void individual_card_has_badge_and_violet_tones()
    {
        // This constructor takes (key, DietType) pairs. The key 8 addresses the spin box, not the
        // DietType's own id of 0.
        WardCensusGroup group("Chirurgia", QList<QPair<qint64, DietType>>{{8, diet(0, "Chirurgia", "Kowalski", true)}},
                              true);
        QCOMPARE(group.property("individual").toBool(), true);
        bool badge = false;
        for (const QLabel* label : group.findChildren<QLabel*>())
            badge = badge || label->text() == QStringLiteral("INDYWIDUALNE");
        QVERIFY(badge);
        // Individual cards use the tones individualZero and individual instead of zero and accent.
        QCOMPARE(group.total_label()->property("tone").toString(), QStringLiteral("individualZero"));
        group.spin_box(8)->setValue(1);
        QCOMPARE(group.total_label()->property("tone").toString(), QStringLiteral("individual"));
    }

    void summary_card_shows_people()
    {
        CensusSummaryCard card("SUMA KPZ", QString::fromUtf8("grupy 2–3, 4–9 i 10–18"));
        QCOMPARE(card.objectName(), QStringLiteral("censusSummaryCard"));
        QCOMPARE(card.value_label()->text(), QStringLiteral("0 os."));
        card.set_value(12);
        QCOMPARE(card.value_label()->text(), QStringLiteral("12 os."));
        // An empty value shows the same "0 os." as zero does.
        card.set_value(std::nullopt);
        QCOMPARE(card.value_label()->text(), QStringLiteral("0 os."));
    }

    void selection_dialog_keeps_ward_boxes_in_step()
    {
        // Diets 1 and 2 are preselected, so the count reads 2 of 4. The KPZ ward box starts
        // checked because all its regular diets are selected. The individual KPZ card is separate
        // and starts unchecked because diet 4 is not selected.
        const QList<DietType> diets{diet(1, "KPZ", "P01"), diet(2, "KPZ", "P02"),
                                    diet(3, QString::fromUtf8("ŻOLiM"), "D01"),
                                    diet(4, "KPZ", "Kowalski", true)};
        DailyDietSelectionDialog dialog(diets, {1, 2}, QString::fromUtf8("Środa, 10 czerwca 2026"));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Diety na wybrany dzień"));
        QVERIFY(dialog.isModal());
        // There is one regular folder per ward (KPZ and ŻOLiM) and one individual folder for the
        // individual diet.
        QCOMPARE(dialog.findChildren<QFrame*>("dietFolder").size(), 2);
        QCOMPARE(dialog.findChildren<QFrame*>("individualDietFolder").size(), 1);
        QCOMPARE(dialog.count_label()->text(), QStringLiteral("Wybrano: 2 z 4 diet"));
        QCheckBox* kpz = dialog.ward_box("KPZ");
        QVERIFY(kpz != nullptr);
        QVERIFY(kpz->isChecked());
        QVERIFY(!dialog.ward_box(QString::fromUtf8("ŻOLiM"))->isChecked());
        // The individual catalogue has its own KPZ card.
        QVERIFY(dialog.ward_box("KPZ", true) != nullptr);
        QVERIFY(!dialog.ward_box("KPZ", true)->isChecked());

        // Unticking one diet unticks the ward box but leaves the other diet.
        dialog.diet_box(2)->click();
        QVERIFY(!kpz->isChecked());
        QVERIFY(dialog.diet_box(1)->isChecked());
        QCOMPARE(dialog.selected_ids(), (QSet<qint64>{1}));

        // Ticking the ward box ticks all its diets.
        kpz->click();
        QVERIFY(dialog.diet_box(2)->isChecked());
        QCOMPARE(dialog.selected_ids(), (QSet<qint64>{1, 2}));
        // A second click on a fully ticked ward box unticks all its diets.
        kpz->click();
        QCOMPARE(dialog.selected_ids(), QSet<qint64>{});

        dialog.select_all_button()->click();
        QCOMPARE(dialog.selected_ids(), (QSet<qint64>{1, 2, 3, 4}));
        QVERIFY(dialog.ward_box(QString::fromUtf8("ŻOLiM"))->isChecked());
        QCOMPARE(dialog.count_label()->text(), QStringLiteral("Wybrano: 4 z 4 diet"));
        dialog.clear_button()->click();
        QCOMPARE(dialog.selected_ids(), QSet<qint64>{});
        QVERIFY(!kpz->isChecked());
    }

    // With no individual diets, neither the individual folder nor its caption is built.
    void selection_dialog_omits_an_empty_catalogue()
    {
        DailyDietSelectionDialog dialog({diet(1, "KPZ", "P01")}, {}, "x");
        QCOMPARE(dialog.findChildren<QFrame*>("individualDietFolder").size(), 0);
        bool caption = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            caption = caption || label->text() == QStringLiteral("DIETY INDYWIDUALNE");
        QVERIFY(!caption);
        // The comparison keeps the button text's two leading spaces.
        QCOMPARE(dialog.apply_button()->text(), QStringLiteral("  Zastosuj do dnia"));
    }
    // The planner's spin boxes style their buttons, so Qt draws no arrows
    // of its own there: each button must still show one, under the
    // application's sheet too.
    void spin_box_buttons_show_their_arrows_data()
    {
        QTest::addColumn<bool>("application_sheet");
        QTest::addColumn<int>("value");
        // The lowest-value row covers the down button at the minimum of the range, where its arrow
        // must still be drawn.
        QTest::newRow("inside the range") << false << 5;
        QTest::newRow("under the application sheet") << true << 5;
        QTest::newRow("at the lowest value") << true << 0;
    }
    void spin_box_buttons_show_their_arrows()
    {
        QFETCH(bool, application_sheet);
        QFETCH(int, value);
        // Adding the application's base sheet checks that the arrows still appear with both sheets
        // in force.
        if (application_sheet)
            qApp->setStyleSheet(appearance::base_stylesheet());
        // The guard clears the application sheet even when a QVERIFY returns early, so later rows
        // start without it.
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });

        QWidget host;
        host.setStyleSheet(planner_theme::SPIN_QSS);
        auto* spin = new QSpinBox(&host);
        spin->setRange(0, 100);
        spin->setValue(value);
        spin->setMinimumWidth(90);
        host.resize(120, 60);
        host.show();
        // Grabbing only after the window is exposed ensures the spin box has been painted.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const QImage image = spin->grab().toImage();

        // The buttons' column at the right edge, inside the rounded border:
        // its upper half holds the up arrow, its lower half the down arrow.
        const QColor ground = image.pixelColor(image.width() / 2, image.height() / 2);
        // The button column is 14 px wide and starts 17 px from the right edge, inset 4 px top and
        // bottom. For a 90 px wide image it covers x from 73 to 86.
        const QRect column(image.width() - 17, 4, 14, image.height() - 8);
        const auto inked = [&](const QRect& part) {
            int marked = 0;
            for (int y = part.top(); y <= part.bottom(); ++y)
                for (int x = part.left(); x <= part.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A pixel counts as ink when its summed red, green and blue differences from
                    // the background exceed 90. Each half needs at least 6 such pixels.
                    if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                            std::abs(c.blue() - ground.blue()) > 90)
                        ++marked;
                }
            return marked;
        };
        QRect upper = column;
        upper.setBottom(column.center().y());
        QRect lower = column;
        // The lower half starts one row below the centre, so no row is counted in both halves.
        lower.setTop(column.center().y() + 1);
        const int up = inked(upper);
        const int down = inked(lower);
        QVERIFY2(up >= 6, qPrintable(QStringLiteral("up arrow: %1 pixels of ink").arg(up)));
        QVERIFY2(down >= 6, qPrintable(QStringLiteral("down arrow: %1 pixels of ink").arg(down)));
    }
};

// QTEST_MAIN supplies the application object that both the widgets and the application stylesheet
// need.
QTEST_MAIN(TestCensusWidgets)
#include "test_census_widgets.moc"
