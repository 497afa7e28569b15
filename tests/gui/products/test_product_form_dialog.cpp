/*
 * Checks the product editing dialog. It covers how typed text becomes numbers, the order of the
 * nutrient tabs, and how get_data turns fields into a map of column values with each nutrient
 * group as JSON text. It also covers how an existing product fills the form, and how allergens
 * move between the stored text, the ticked EU allergen boxes and a free-text field. Tests reach
 * widgets through the dialog's own lookups by column name, or by column and key for fields inside
 * the JSON groups. get_data gives no value when the name is blank, so each data test sets a name
 * first.
 */
#include "gui/products/product_form_dialog.h"

#include "core/services/allergens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

using namespace vantorelle;

class TestProductFormDialog : public QObject {
    Q_OBJECT

private slots:
    void reads_numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Comma and point both work as the decimal mark and outer blanks are ignored; text that
        // does not give a finite number, including inf and nan, reads as 0.
        QTest::newRow("decimal comma") << "12,5" << 12.5;
        QTest::newRow("decimal point with blanks") << "  3.25 " << 3.25;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks only") << "   " << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("infinite") << "inf" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        QTest::newRow("negative") << "-1,5" << -1.5;
    }
    void reads_numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(ProductFormDialog::read_number(text), expected);
    }

    void tabs_in_order()
    {
        ProductFormDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dodaj Nowy Produkt"));
        QStringList titles;
        for (int i = 0; i < dialog.tabs()->count(); ++i) {
            titles.append(dialog.tabs()->tabText(i));
        }
        QCOMPARE(titles, (QStringList{"Dane podstawowe", "Minerały", "Witaminy", "Kw. nasycone",
                                      "Kw. jednonienasycone", "Kw. wielonienasycone", "Aminokwasy",
                                      "Węglowodany", "% energii"}));
        QVERIFY(dialog.minimumWidth() >= 1350 && dialog.minimumHeight() >= 600);
        // An empty form shows 0.0 in plain and nested nutrient fields alike.
        QCOMPARE(dialog.number_field("kcal")->text(), QStringLiteral("0.0"));
        QCOMPARE(dialog.nutrient_field("fatty_acids_polyunsaturated_json", "c18_2")->text(), QStringLiteral("0.0"));
    }

    void empty_name_gives_no_data()
    {
        ProductFormDialog dialog;
        dialog.text_field("name")->setText("   ");
        dialog.number_field("kcal")->setText("100");
        // A name of blanks only counts as empty, so even a filled kcal gives no data.
        QVERIFY(!dialog.get_data().has_value());
    }

    // Only non-zero values are stored, in key order; bad text stores nothing.
    void stores_only_non_zero_nutrients()
    {
        ProductFormDialog dialog;
        dialog.text_field("name")->setText("  Mleko 2%  ");
        dialog.text_field("code")->setText(" 01.1 ");
        dialog.number_field("kcal")->setText("51,5");
        // Text that does not read as a number stores 0.0 for a plain column and nothing for a
        // nutrient key, as salt shows below.
        dialog.number_field("water")->setText("dużo");
        dialog.nutrient_field("minerals_json", "iodine")->setText("3");
        dialog.nutrient_field("minerals_json", "sodium")->setText("12,5");
        dialog.nutrient_field("minerals_json", "salt")->setText("abc");
        dialog.nutrient_field("carbs_detail_json", "lactose")->setText("4,7");

        const auto data = dialog.get_data();
        QVERIFY(data.has_value());
        QCOMPARE(data->value("name").toString(), QStringLiteral("Mleko 2%"));
        QCOMPARE(data->value("code").toString(), QStringLiteral("01.1"));
        QCOMPARE(data->value("kcal").toDouble(), 51.5);
        QCOMPARE(data->value("water").toDouble(), 0.0);
        // An empty category is stored as a null value, not as an empty string.
        QVERIFY(data->value("order_category").isNull());
        // These columns are left out of the map entirely, including allergens when nothing is
        // ticked on a new product.
        QVERIFY(!data->contains("fat_saturated"));
        QVERIFY(!data->contains("allergens"));

        const QString minerals = data->value("minerals_json").toString();
        const QJsonObject object = QJsonDocument::fromJson(minerals.toUtf8()).object();
        // Only sodium and iodine remain; salt's bad text read as 0 and was dropped.
        QCOMPARE(object.keys().size(), 2);
        QCOMPARE(object.value("sodium").toDouble(), 12.5);
        QCOMPARE(object.value("iodine").toDouble(), 3.0);
        // Sodium precedes iodine in the text even though iodine was typed first, so the order
        // comes from the form's key list, not from input order.
        QVERIFY(minerals.indexOf("sodium") < minerals.indexOf("iodine"));
        QCOMPARE(QJsonDocument::fromJson(data->value("carbs_detail_json").toString().toUtf8())
                     .object().value("lactose").toDouble(), 4.7);
        // A group with no non-zero value is stored as the text {}.
        QCOMPARE(data->value("vitamins_json").toString(), QStringLiteral("{}"));
        QCOMPARE(data->value("energy_percent_json").toString(), QStringLiteral("{}"));
    }

    void category_is_trimmed()
    {
        ProductFormDialog dialog;
        dialog.text_field("name")->setText("Chleb");
        // The typed category loses its outer blanks on save.
        dialog.category_combo()->setCurrentText("  Pieczywo własne ");
        QCOMPARE(dialog.get_data()->value("order_category").toString(), QStringLiteral("Pieczywo własne"));
    }

    // Editing shows the stored values; keys the form does not know are dropped.
    void edit_fills_fields()
    {
        Product product;
        product.id = 7;
        product.name = "Ser żółty";
        // A missing code shows as an empty field.
        product.code = std::nullopt;
        product.name_en = QStringLiteral("Cheese");
        product.order_category = QStringLiteral("Nabiał");
        product.kcal = 350;
        product.fat_total = 27.5;
        // An unknown key and text that is not JSON are set up to check that the form ignores both.
        product.minerals_json = R"({"calcium": 700, "unknown": 1})";
        product.vitamins_json = "not json";

        ProductFormDialog dialog(nullptr, product);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edytuj Produkt"));
        QCOMPARE(dialog.text_field("code")->text(), QString());
        QCOMPARE(dialog.text_field("name_en")->text(), QStringLiteral("Cheese"));
        QCOMPARE(dialog.category_combo()->currentText(), QStringLiteral("Nabiał"));
        // Numbers show with a decimal part: 350 becomes 350.0, while 27.5 stays as it is.
        QCOMPARE(dialog.number_field("kcal")->text(), QStringLiteral("350.0"));
        QCOMPARE(dialog.number_field("fat_total")->text(), QStringLiteral("27.5"));
        QCOMPARE(dialog.nutrient_field("minerals_json", "calcium")->text(), QStringLiteral("700.0"));
        QCOMPARE(dialog.nutrient_field("minerals_json", "sodium")->text(), QStringLiteral("0.0"));

        const auto data = dialog.get_data();
        // Saving without changes writes only the known non-zero key, as 700.0 with a space after
        // the colon; the unknown key is gone and the broken vitamins text becomes {}.
        QCOMPARE(data->value("minerals_json").toString(), QStringLiteral("{\"calcium\": 700.0}"));
        QCOMPARE(data->value("vitamins_json").toString(), QStringLiteral("{}"));
        QCOMPARE(data->value("fat_total").toDouble(), 27.5);
    }

    void allergens_round_trip_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("other");

        QTest::newRow("none") << QString() << QStringList{} << QString();
        // Matching ignores case and accepts both ; and , as separators; ticked names come out in
        // the EU list order.
        QTest::newRow("imported text") << "mleko; GLUTEN, seler" << QStringList{"Gluten", "Mleko", "Seler"} << QString();
        // Names not on the EU list stay in the free-text field, joined with ", ".
        QTest::newRow("with free text") << "Jaja, kiwi, gryka" << QStringList{"Jaja"} << "kiwi, gryka";
        // Stored text without Polish diacritics still ticks Łubin and Mięczaki.
        QTest::newRow("diacritics left out") << "lubin, mieczaki" << QStringList{"Łubin", "Mięczaki"} << QString();
    }

    // What a product has is ticked; saving it back unchanged changes
    // nothing; ticking one more writes the names joined with ", ".
    void allergens_round_trip()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ticked);
        QFETCH(QString, other);
        Product product;
        product.id = 3;
        product.name = QStringLiteral("Pasztet");
        // A null stored string leaves the product's allergens unset rather than setting them to
        // empty.
        if (!stored.isNull()) {
            product.allergens = stored;
        }
        ProductFormDialog dialog(nullptr, product);
        const QStringList& names = allergens::EU_ALLERGENS();
        QStringList shown;
        for (int i = 0; i < names.size(); ++i) {
            // Box i is labelled with the i-th EU allergen name, so indexes into the list address
            // the boxes.
            QCOMPARE(dialog.allergen_check(i)->text(), names[i]);
            if (dialog.allergen_check(i)->isChecked()) {
                shown << names[i];
            }
        }
        QCOMPARE(shown, ticked);
        QCOMPARE(dialog.other_allergens_field()->text(), other);
        // Opening and saving without changes leaves allergens out of the data.
        QVERIFY(!dialog.get_data()->contains(QStringLiteral("allergens")));

        dialog.allergen_check(names.indexOf(QStringLiteral("Sezam")))->setChecked(true);
        const QString saved = dialog.get_data()->value(QStringLiteral("allergens")).toString();
        // The expected text is what normalize makes of the stored text plus sezam, so the dialog
        // and the allergen helpers must agree on the form.
        QCOMPARE(saved, allergens::normalize(stored + QStringLiteral(", sezam")));

        // The saved text opens the same way.
        product.allergens = saved;
        ProductFormDialog reopened(nullptr, product);
        QVERIFY(reopened.allergen_check(names.indexOf(QStringLiteral("Sezam")))->isChecked());
        QCOMPARE(reopened.other_allergens_field()->text(), other);
        // allergens_text gives back exactly the saved string, so the round trip is stable.
        QCOMPARE(reopened.allergens_text(), saved);
    }

    void allergens_typed_and_cleared()
    {
        ProductFormDialog dialog;
        dialog.text_field("name")->setText("Sałatka");
        dialog.allergen_check(allergens::EU_ALLERGENS().indexOf(QStringLiteral("Jaja")))->setChecked(true);
        // The free text is split on ; and , with blanks and empty parts dropped; MUSZTARDA is
        // written as the list name Gorczyca, the repeated jaja is already ticked, and only kiwi
        // stays as free text.
        dialog.other_allergens_field()->setText(QStringLiteral(" kiwi ;  MUSZTARDA,, jaja "));
        // List names come first, in list order, followed by the remaining free text.
        QCOMPARE(dialog.get_data()->value(QStringLiteral("allergens")).toString(),
                 QStringLiteral("Jaja, Gorczyca, kiwi"));

        Product product;
        product.id = 4;
        product.name = QStringLiteral("Majonez");
        product.allergens = QStringLiteral("jaja, gorczyca");
        ProductFormDialog editing(nullptr, product);
        // Unticking every box on a product that had allergens must clear them: the key is present
        // with a null value, unlike the unchanged case where it is absent.
        for (int i = 0; i < allergens::EU_ALLERGENS().size(); ++i) {
            editing.allergen_check(i)->setChecked(false);
        }
        const auto data = editing.get_data();
        QVERIFY(data->contains(QStringLiteral("allergens")));
        QVERIFY(data->value(QStringLiteral("allergens")).isNull());
    }

    void acid_labels_follow_keys()
    {
        // The loop looks for the polyunsaturated group in the static group list; reaching its end
        // means the group is missing, which fails the test.
        for (const NutrientGroup& group : ProductFormDialog::NUTRIENT_GROUPS()) {
            if (group.column != "fatty_acids_polyunsaturated_json") {
                continue;
            }
            QCOMPARE(group.fields.first().second, QStringLiteral("C 18:2 (g)"));
            QCOMPARE(group.fields.last().first, QStringLiteral("total"));
            return;
        }
        QFAIL("no polyunsaturated group");
    }
};

QTEST_MAIN(TestProductFormDialog)
#include "test_product_form_dialog.moc"
