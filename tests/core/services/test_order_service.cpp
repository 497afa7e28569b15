/*
 * Tests OrderService: the static _prev_day date arithmetic and its refusal of bad text,
 * _census_for reading one date's census into a map, and get_all_planned_dates listing plan dates
 * without opening a transaction.
 */
#include "core/services/order_service.h"
#include "core/services/service_error.h"
#include "support/services/services_fixture.h"

#include <QtTest>

using namespace vantorelle;
using testing::ServicesFixture;

class TestOrderService : public QObject {
    Q_OBJECT

private slots:
    void previous_day_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("previous");
        // The rows cross month, year and leap-year edges: 2024 is a leap year, so March 1 goes
        // back to February 29; 2100 is divisible by 100 but not 400, so it goes back to February
        // 28.
        QTest::newRow("ordinary") << "2026-06-15" << "2026-06-14";
        QTest::newRow("first of March, leap year") << "2024-03-01" << "2024-02-29";
        QTest::newRow("first of March") << "2026-03-01" << "2026-02-28";
        QTest::newRow("first of March, century not leap") << "2100-03-01" << "2100-02-28";
        QTest::newRow("first of January") << "2026-01-01" << "2025-12-31";
        QTest::newRow("first of May") << "2026-05-01" << "2026-04-30";
    }

    void previous_day()
    {
        QFETCH(QString, date);
        QFETCH(QString, previous);
        QCOMPARE(OrderService::_prev_day(date), previous);
    }

    void previous_day_of_bad_text_data()
    {
        QTest::addColumn<QString>("date");
        // Only real dates in strict yyyy-MM-dd form are accepted; empty text, words, February 30,
        // day-first order, a one-digit month or trailing text throw ServiceError.
        QTest::newRow("empty") << "";
        QTest::newRow("words") << "wczoraj";
        QTest::newRow("no such day") << "2026-02-30";
        QTest::newRow("Polish order") << "15.06.2026";
        QTest::newRow("short month") << "2026-6-15";
        QTest::newRow("trailing text") << "2026-06-15x";
    }

    void previous_day_of_bad_text()
    {
        QFETCH(QString, date);
        QVERIFY_THROWS_EXCEPTION(ServiceError, OrderService::_prev_day(date));
    }

    void census_of_a_date()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 b = f.add_diet("KPZ", "P02");
        const qint64 c = f.add_diet("KPZ", "P03");
        f.add_census("2026-06-15", a, 10, 2);
        f.add_census("2026-06-15", b, 1, 1);
        f.add_census("2026-06-15", b, 7, 0); // the last row read wins
        f.add_census("2026-06-14", c, 3, 3);
        // A census row with no counts is read with patients and caregivers left unset.
        f.session().exec("INSERT INTO daily_diet_census (date, diet_id) VALUES ('2026-06-16', ?)", {a});

        OrderService svc(&f.session());
        const OrderCensusMap census = svc._census_for("2026-06-15");
        QCOMPARE(census.size(), 2);
        QCOMPARE(census.value(a), (OrderCensus{10, 2}));
        QCOMPARE(census.value(b), (OrderCensus{7, 0}));
        QVERIFY(!census.contains(c));

        // Null counts stay null.
        const OrderCensusMap nulls = svc._census_for("2026-06-16");
        QVERIFY(!nulls.value(a).patients.has_value());
        QVERIFY(!nulls.value(a).caregivers.has_value());

        // A date without census rows gives an empty map.
        QVERIFY(svc._census_for("2020-01-01").isEmpty());
    }

    void planned_dates()
    {
        ServicesFixture f;
        const qint64 a = f.add_diet("KPZ", "P01");
        const qint64 gone = f.add_diet("KPZ", "P02", false, std::nullopt, 0, 1);
        const qint64 p = f.add_product("Mleko");
        f.add_plan("2026-06-15", a, "OBIAD", p, 10);
        f.add_plan("2026-06-15", a, "KOLACJA", p, 10);
        f.add_plan("2026-06-15", gone, "OBIAD", p, 10);
        // A deleted diet's plans still count, and 2026-06-15 is listed once despite three rows.
        f.add_plan("2025-12-31", gone, "OBIAD", p, 10); // only a deleted diet: listed
        f.add_plan("2026-01-02", a, "OBIAD", p, 10);
        // Unlike MenuService::get_planned_dates, a census alone does not make a planned date here.
        f.add_census("2027-01-01", a, 1, 0); // census alone is no plan

        OrderService svc(&f.session());
        // Dates come back in ascending order.
        QCOMPARE(svc.get_all_planned_dates(), (QStringList{"2025-12-31", "2026-01-02", "2026-06-15"}));
        QVERIFY(!f.session().in_transaction()); // reading only
    }
};

QTEST_GUILESS_MAIN(TestOrderService)
#include "test_order_service.moc"
