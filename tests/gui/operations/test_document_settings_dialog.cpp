/*
 * Tests the modal dialog that edits the four facility values printed on documents: name, address,
 * unit and dietitian, each in its own line edit reached through field(). The dialog reads these
 * values from app_config's stored facility when it is built. Its save button stores all four
 * trimmed and accepts; its cancel button and the Escape key reject and leave the store as it was.
 * edit_document_settings opens the dialog and reports whether it was saved, so that test answers
 * the dialog through answer_next_modal before making the call. init gives every test its own
 * TestEnvironment and cleanup drops it; the empty-store test relies on a fresh environment holding
 * no facility.
 */
#include "gui/operations/document_settings_dialog.h"

#include "core/shell/app_config.h"
#include "support/gui/modal_answers.h"
#include "support/test_environment.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vantorelle;

namespace {

// Types text the way a keyboard does, Polish letters included.
void type_text(QWidget* widget, const QString& text)
{
    // Each character goes as a press and release of Key_unknown that carries the character as
    // text. The line edit inserts that text itself, so letters with no key code of their own, such
    // as Ł or ż, arrive as typed.
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Builds a facility map in the shape set_facility takes and get_facility returns, so a whole
// stored facility can be compared with one QCOMPARE.
QVariantMap facility(const QString& name, const QString& address, const QString& unit, const QString& dietitian)
{
    return QVariantMap{{"name", name}, {"address", address}, {"unit", unit}, {"dietitian", dietitian}};
}

} // namespace

class TestDocumentSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<testing::TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void form_starts_with_stored_values()
    {
        app_config::set_facility(facility("Szpital Miejski", "ul. Długa 5", "Kuchnia", "Anna Nowak"));
        DocumentSettingsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Dane na dokumentach"));
        QVERIFY(dialog.isModal());
        // This is a lower bound rather than an exact width, so a style may make the dialog wider.
        QVERIFY(dialog.minimumWidth() >= 620);
        QCOMPARE(dialog.field("name")->text(), QStringLiteral("Szpital Miejski"));
        QCOMPARE(dialog.field("address")->text(), QStringLiteral("ul. Długa 5"));
        QCOMPARE(dialog.field("unit")->text(), QStringLiteral("Kuchnia"));
        QCOMPARE(dialog.field("dietitian")->text(), QStringLiteral("Anna Nowak"));
        // An unknown key gives null rather than a field.
        QCOMPARE(dialog.field("other"), nullptr);

        // Labels, in form order, right-aligned, each with its placeholder.
        auto* form = dialog.findChild<QFormLayout*>();
        QVERIFY(form != nullptr);
        // labelAlignment is a flag set, so only the right-hand bit is asked for.
        QVERIFY(form->labelAlignment() & Qt::AlignRight);
        const QList<QPair<QString, QString>> expected{
            {"Nazwa placówki", "np. Wojewódzki Szpital Specjalistyczny"},
            {"Adres", "ul. Medyczna 1, 00-001 Miasto"},
            {"Oddział / kuchnia", "np. Kuchnia / Dział Żywienia"},
            {"Osoba odpowiedzialna", "Imię i nazwisko"},
        };
        QCOMPARE(form->rowCount(), expected.size());
        for (int row = 0; row < form->rowCount(); ++row) {
            // Each row is read by its role, so every label is checked together with the line edit
            // beside it.
            auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            auto* edit = qobject_cast<QLineEdit*>(form->itemAt(row, QFormLayout::FieldRole)->widget());
            QVERIFY(label != nullptr && edit != nullptr);
            QCOMPARE(label->text(), expected.at(row).first);
            QCOMPARE(edit->placeholderText(), expected.at(row).second);
        }
        QCOMPARE(dialog.save_button()->text(), QStringLiteral("Zapisz dane"));
        QCOMPARE(dialog.cancel_button()->text(), QStringLiteral("Anuluj"));
    }

    void empty_store_gives_empty_fields()
    {
        DocumentSettingsDialog dialog;
        // Nothing was stored in this environment, so all four fields start empty.
        for (const QString key : {"name", "address", "unit", "dietitian"}) {
            QVERIFY2(dialog.field(key)->text().isEmpty(), qPrintable(key));
        }
    }

    // Saving stores all four values trimmed and accepts; cancelling stores nothing.
    void save_or_cancel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<QVariantMap>("stored");
        // This is the store expected after saving. The leading and trailing spaces and the tab are
        // trimmed away, and the all-space unit becomes empty.
        QTest::newRow("save") << "Zapisz dane" << int(QDialog::Accepted)
                              << facility("Szpital Miejski Łódź", "ul. Długa 5", "", "Żaneta Wiśniewska");
        // This is the store expected after cancelling: the same values that were set before the
        // dialog opened.
        QTest::newRow("cancel") << "Anuluj" << int(QDialog::Rejected)
                                << facility("Stary szpital", "ul. Krótka 1", "Kuchnia główna", "Jan Kowal");
    }
    void save_or_cancel()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QFETCH(QVariantMap, stored);
        app_config::set_facility(facility("Stary szpital", "ul. Krótka 1", "Kuchnia główna", "Jan Kowal"));

        DocumentSettingsDialog dialog;
        dialog.show();
        // The dialog is shown and waited for, so the typed key events reach a visible widget.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.field("name")->clear();
        type_text(dialog.field("name"), QStringLiteral("  Szpital Miejski Łódź "));
        dialog.field("address")->setText(QStringLiteral("ul. Długa 5\t"));
        dialog.field("unit")->setText(QStringLiteral("   "));
        dialog.field("dietitian")->clear();
        type_text(dialog.field("dietitian"), QStringLiteral("Żaneta Wiśniewska"));
        // The field still holds the untrimmed text, so trimming happens only when the values are
        // stored.
        QCOMPARE(dialog.field("name")->text(), QStringLiteral("  Szpital Miejski Łódź "));

        // The button is picked by the caption in the data row, and the next line checks that the
        // caption really belongs to that button.
        QPushButton* target = button == QLatin1String("Anuluj") ? dialog.cancel_button() : dialog.save_button();
        QCOMPARE(target->text(), button);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(dialog.result(), result);
        // Either button closes the dialog.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(app_config::get_facility(), stored);
    }

    void edit_document_settings_reports_saving_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }
    void edit_document_settings_reports_saving()
    {
        QFETCH(bool, save);
        bool seen = false;
        // Registers a handler that runs on the next DocumentSettingsDialog opened modally. It sets
        // a unit and clicks one of the buttons, which ends the modal loop so that
        // edit_document_settings can return.
        testing::answer_next_modal<DocumentSettingsDialog>([&seen, save](DocumentSettingsDialog* dialog) {
            seen = true;
            dialog->field("unit")->setText(QStringLiteral("Dział Żywienia"));
            (save ? dialog->save_button() : dialog->cancel_button())->click();
        });
        const bool saved = edit_document_settings(nullptr);
        QVERIFY(seen);
        QCOMPARE(saved, save);
        // Nothing was stored before this test, so after cancelling the unit reads back empty.
        QCOMPARE(app_config::get_facility().value("unit").toString(),
                 save ? QStringLiteral("Dział Żywienia") : QString());
    }

    void escape_key_cancels()
    {
        app_config::set_facility(facility("A", "", "", ""));
        DocumentSettingsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.field("name")->setText(QStringLiteral("B"));
        // QDialog treats Escape as reject, so the changed name is never stored.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(app_config::get_facility().value("name").toString(), QStringLiteral("A"));
    }

private:
    // Owned by each test: created in init and dropped in cleanup.
    std::unique_ptr<testing::TestEnvironment> m_env;
};

QTEST_MAIN(TestDocumentSettingsDialog)
#include "test_document_settings_dialog.moc"
